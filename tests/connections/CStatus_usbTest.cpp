// The USB status object against a scripted port: the commands it sends, how it
// joins, bounds and judges the replies, the cache, and the driver's "Printing
// Status" value on the queue.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "StatusBlockBuilder.h"
#include "UsbStatusFixture.h"
#include "connections/CStatus_usb.h"
#include "common/MediaInfo.h"
#include "common/Tq3HeaderInfo.h"

namespace usbtest {
namespace {

using Bytes = std::vector<uint8_t>;
using cnvtest::Concat;

// The driver's registry key; tests write EnableRecordingPrintEvent under it, so the status object
// is expected to read that setting from this exact path for kQueue's driver.
const char kDriverKey[] = "SOFTWARE\\Tarvell Industries, Ltd.\\Quilmo\\Driver\\3.0\\Tarvell HX-5170K";

// The plain status request, sent by QueryStatus and the media queries; kFileStatusCmd below is the
// file-status request used by QueryTrStatus, QueryFontSupportStatus and as the first step of
// QueryTq3Headers.
const Bytes kStatusCmd = {0x1B, 0x69, 0x53};
const Bytes kFileStatusCmd = {0x1B, 0x69, 0x46, 0x53};

// A status reply of a printer of country '1'.
Bytes StatusReply(char series = '7', char model = 'E', uint8_t err1 = 0, uint8_t err2 = 0, uint8_t mark = 0x80)
{
    // The result is the 32-byte block whose byte 4 carries the model, which several tests check;
    // head mark 0x80 is the default, and the file-status tests pass 0x81, since both marks are
    // accepted.
    return testsupport::StatusReply().HeadMark(mark).Series(series).Model(model).Country('1').Errors(err1, err2);
}

// Copies the characters without a terminator, so configuration replies carry exactly the text
// given.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A 40-byte font record: index, 0, name (32 bytes), checksum, size.
Bytes FontRecord(uint8_t index, const std::string& name, uint16_t checksum, uint32_t size)
{
    // Layout: byte 0 index, byte 1 zero, bytes 2..33 name, 34..35 checksum and 36..39 size, both
    // little-endian; e.g. checksum 0xBEEF gives EF BE, and size 4096 gives 00 10 00 00. A name
    // longer than 32 bytes would overwrite the checksum, so the tests keep names short.
    Bytes r(40, 0);
    r[0] = index;
    std::copy(name.begin(), name.end(), r.begin() + 2);
    r[34] = static_cast<uint8_t>(checksum);
    r[35] = static_cast<uint8_t>(checksum >> 8);
    r[36] = static_cast<uint8_t>(size);
    r[37] = static_cast<uint8_t>(size >> 8);
    r[38] = static_cast<uint8_t>(size >> 16);
    r[39] = static_cast<uint8_t>(size >> 24);
    return r;
}

// A stored template header: 90, size, series, model, title at 32.
Bytes Tq3Header(uint8_t size, char model, const std::string& title)
{
    // h[1] repeats the header size, which the parser checks against 64 and 128, so Tq3Header(0x50,
    // ...) builds a header it rejects; the title starts at byte 32, so the size must leave room
    // for it.
    Bytes h(size, 0);
    h[0] = 0x90;
    h[1] = size;
    h[2] = '7';
    h[3] = static_cast<uint8_t>(model);
    h[4] = '0';
    std::copy(title.begin(), title.end(), h.begin() + 32);
    return h;
}

class CStatus_usbTest : public UsbStatusFixture {
protected:
    // Every test gets kQueue bound to port USB001, so MakeStatus() without an argument names a
    // known queue with a driver.
    void SetUp() override
    {
        UsbStatusFixture::SetUp();
        AddQueue(kQueue, "USB001");
    }
};

// ---------------------------------------------------------------------------
// Construction and availability

TEST_F(CStatus_usbTest, AvailabilityAndThePrintEventSettingComeFromTheQueueAndItsDriver)
{
    // The value 3 rather than 1 shows RecordPrintEvent hands back the stored DWORD as it is;
    // queues without a driver or unknown queues give 0.
    ASSERT_EQ(platform::Registry::SetDword(platform::Hive::LocalMachine, kDriverKey, "EnableRecordingPrintEvent", 3),
              platform::RegStatus::Ok);
    // An empty driver name makes this queue known but unavailable.
    AddQueue("No Driver", "USB002", "");
    struct Row {
        const char* queue;
        bool available;
        uint32_t recordPrintEvent;
    };
    const Row kRows[] = {{kQueue, true, 3}, {"No Driver", false, 0}, {"Missing", false, 0}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.queue);
        auto status = MakeStatus(row.queue);
        EXPECT_EQ(status->IsAvailable(), row.available);
        EXPECT_EQ(status->RecordPrintEvent(), row.recordPrintEvent);
    }
}

TEST_F(CStatus_usbTest, WithoutThePrinterEveryOperationThatTestsItGives300AndSendsNothing)
{
    // "Missing" is never added, so every query that first checks the queue returns 300 before the
    // port is opened, as the open count of 0 confirms.
    auto status = MakeStatus("Missing");
    int32_t state = 0;
    uint8_t block[32];
    MediaInfo media;
    std::vector<UserFontEntry> fonts;
    std::vector<Tq3HeaderInfo> headers;
    std::string text;
    uint32_t number = 0;
    uint32_t count = 8;
    EXPECT_EQ(status->QueryStatus(&state), 300);
    EXPECT_EQ(status->QueryTrStatus(block), 300);
    EXPECT_EQ(status->QueryMediaInfo(&media), 300);
    EXPECT_EQ(status->QueryFontList(&fonts), 300);
    EXPECT_EQ(status->QueryTq3Headers(&headers), 300);
    EXPECT_EQ(status->QueryTotalPageCount(&text), 300);
    EXPECT_EQ(status->QueryFontSupportStatus(block), 300);
    EXPECT_EQ(status->QueryMemory(&number, 0), 300);
    EXPECT_EQ(status->ReadBuffer(block, &count), 300);
    EXPECT_EQ(status->ReadFileStatusInfo(block, 1000), 300);
    EXPECT_EQ(usb_.opens, 0);
    EXPECT_TRUE(usb_.writes.empty());

    // These do not ask whether the queue is known.
    Script({StatusReply('7', 'F')});
    // Series and model still come from a status read here, since this query skips the queue check
    // that failed above.
    char series = 0, model = 0;
    EXPECT_EQ(status->QuerySeriesAndModelCode(&series, &model), -1);
    EXPECT_EQ(series, '7');
    EXPECT_EQ(model, 'F');
    EXPECT_EQ(status->QueryNodeName(&text), -1);
    // The node name is the fixed text "USB", returned whether or not the queue exists.
    EXPECT_EQ(text, "USB");
}

TEST_F(CStatus_usbTest, APortThatDoesNotOpenGives200WithTheLibraryAnd113Without)
{
    // A port that fails to open gives 200 while the port library is bound and 113 when it is not;
    // either way nothing is written.
    for (bool dll : {true, false}) {
        SCOPED_TRACE(dll ? "library bound" : "library missing");
        auto status = MakeStatus();
        port_->openResult = false;
        port_->dllLoaded = dll;
        const int32_t expected = dll ? 200 : 113;
        int32_t state = 0;
        std::vector<UserFontEntry> fonts;
        uint32_t bytes = 0;
        std::string version;
        EXPECT_EQ(status->QueryStatus(&state), expected);
        EXPECT_EQ(status->QueryFontList(&fonts), expected);
        EXPECT_EQ(status->QueryMemory(&bytes, 1), expected);
        EXPECT_EQ(status->QueryFirmwareVersion(&version), expected);
        EXPECT_TRUE(usb_.writes.empty());
    }
    // A null port behaves like a failed open with the library bound: 200.
    CStatus_usb noPort(kQueue, nullptr);
    int32_t state = 0;
    EXPECT_EQ(noPort.QueryStatus(&state), 200);
}

// ---------------------------------------------------------------------------
// Status and file-status reads

TEST_F(CStatus_usbTest, StatusReplyPasses)
{
    // Head mark 0x81 is the file-status form of the block; StatusReplyPasses feeds these to
    // QueryTrStatus.
    const Bytes a = StatusReply('7', 'A', 0, 0, 0x81);
    const Bytes b = StatusReply('7', 'B', 0, 0, 0x81);
    const Bytes c = StatusReply('7', 'C', 0, 0, 0x81);
    const Bytes d = StatusReply('7', 'D', 0, 0, 0x81);
    // Each corrupt copy spoils one checked byte (byte 2, the head mark, the size byte), and each
    // is refused with 105 after one command, with no retry.
    Bytes badByte2 = a;
    badByte2[2] = 0x43;
    Bytes badMark = a;
    badMark[0] = 0x82;
    Bytes badSize = a;
    badSize[1] = 0x21;
    struct Row {
        const char* name;
        std::vector<Bytes> reads;
        int32_t result;
        size_t commands;
        char model; // of the block handed back, 0: not checked
    };
    // Pieces of one block are joined. When a pass brings more than 32 bytes (a then b), the
    // command is sent again and the last block of that pass is used (d). Junk of 256+256+10 bytes
    // is drained before the second command. Short or missing replies are retried once and then
    // give 300 after two commands.
    const Row kRows[] = {
        {"one piece", {a}, -1, 1, 'A'},
        {"pieces of one reply are joined",
         {Bytes(a.begin(), a.begin() + 20), Bytes(a.begin() + 20, a.end())},
         -1,
         1,
         'A'},
        {"two blocks ask again and the last of the second pass wins", {Concat({a, b}), Concat({c, d})}, -1, 2, 'D'},
        {"nothing in the first pass", {{}, a}, -1, 2, 'A'},
        {"a full chunk is discarded before asking again",
         {Bytes(256, 0xEE), Bytes(256, 0xEE), Bytes(10, 0xEE), b},
         -1,
         2,
         'B'},
        {"too little twice", {Bytes(10, 0x80)}, 300, 2, 0},
        {"nothing at all", {}, 300, 2, 0},
        {"byte 2 not 0x42", {badByte2}, 105, 1, 0},
        {"head mark not 0x80 or 0x81", {badMark}, 105, 1, 0},
        {"block size not 0x20", {badSize}, 105, 1, 0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto status = MakeStatus();
        usb_.readChunks.assign(row.reads.begin(), row.reads.end());
        Forget();
        // The clock is the fixture's fake clock, so the bound checks the retries' total waiting,
        // not real time.
        const uint64_t start = Clock().NowMs();
        uint8_t block[32] = {};
        EXPECT_EQ(status->QueryTrStatus(block), row.result);
        EXPECT_EQ(usb_.writes, std::vector<Bytes>(row.commands, kFileStatusCmd));
        if (row.model != 0) {
            EXPECT_EQ(block[4], static_cast<uint8_t>(row.model));
        }
        // File-status reads never fill the status cache that QueryStatus uses.
        EXPECT_FALSE(status->IsCacheValid()) << "a file-status read leaves the cache alone";
        EXPECT_LE(Clock().NowMs() - start, 2 * 2200u + 15000u);
        // Opens and closes must balance on success and on every error path alike.
        EXPECT_EQ(usb_.opens, usb_.closes) << "the port is closed again";
    }
}

TEST_F(CStatus_usbTest, QueryStatusReadsOnceThenDiscardsWhatThePrinterSendsUntilTheCacheIsCleared)
{
    auto status = MakeStatus();
    Script({StatusReply('7', 'E', 0x00, 0x20)});
    int32_t state = -5;
    ASSERT_EQ(status->QueryStatus(&state), -1);
    // The test pins 0x3013 as the state for error bytes 0x00, 0x20.
    EXPECT_EQ(state, 0x3013);
    EXPECT_TRUE(status->IsCacheValid());
    EXPECT_EQ(usb_.writes, std::vector<Bytes>{kStatusCmd});

    Forget();
    // With a valid cache no command is sent, but pending bytes are still drained in 256-byte reads
    // until a short read: 256, 256, then 3 bytes in a third read of 256. This keeps stale bytes
    // out of the next real status reply.
    Script({Bytes(256, 0x11), Bytes(256, 0x22), Bytes(3, 0x33)});
    state = -5;
    ASSERT_EQ(status->QueryStatus(&state), -1);
    EXPECT_EQ(state, 0x3013) << "from the cache";
    EXPECT_TRUE(usb_.writes.empty());
    EXPECT_EQ(usb_.readSizes, (std::vector<uint32_t>{256, 256, 256}));
    EXPECT_TRUE(usb_.readChunks.empty());

    // Only ClearStatusCache forces a new status command; the fresh reply with error byte 0x01 then
    // gives 0x3001.
    status->ClearStatusCache();
    Forget();
    Script({StatusReply('7', 'E', 0x01, 0x00)});
    ASSERT_EQ(status->QueryStatus(&state), -1);
    EXPECT_EQ(state, 0x3001);
    EXPECT_EQ(usb_.writes, std::vector<Bytes>{kStatusCmd});
}

TEST_F(CStatus_usbTest, AFailedStatusReadLeavesTheCacheEmpty)
{
    auto status = MakeStatus();
    // Zeroing byte 2 makes the reply fail with 105, and the cache stays invalid, so the country
    // query below must send a second command; the builder's country '1' comes back as "JPN".
    Bytes bad = StatusReply();
    bad[2] = 0;
    Script({bad});
    int32_t state = 0;
    EXPECT_EQ(status->QueryStatus(&state), 105);
    EXPECT_FALSE(status->IsCacheValid());
    std::string country;
    Script({StatusReply('7', 'E')});
    EXPECT_EQ(status->QueryCountryCode(&country), -1);
    EXPECT_EQ(country, "JPN");
    EXPECT_EQ(usb_.writes.size(), 2u) << "the next query reads again";
}

TEST_F(CStatus_usbTest, PrintingStatusOfTheQueueStandsForThePrinterWhenTheDriverRecordsIt)
{
    // Recording set to 1 makes the queue's "Printing Status" value take the place of the printer's
    // answer.
    ASSERT_EQ(platform::Registry::SetDword(platform::Hive::LocalMachine, kDriverKey, "EnableRecordingPrintEvent", 1),
              platform::RegStatus::Ok);
    // The per-queue value lives under the printers key, then the queue name, then
    // PrinterDriverData.
    const std::string dataKey = std::string(kPrintersKey) + kQueue + "\\PrinterDriverData";
    struct Row {
        const char* name;
        bool hasValue;
        uint32_t value;
        std::vector<Bytes> reads;
        int32_t result;
        int32_t state;
        size_t commands;
    };
    // Values 7 and 2 give 202 and hand the value back as the state, with no command sent. Other
    // present values, including 0, give -1 and pass through unchanged. Without the value the
    // printer is asked; with no answer this ends in 300 after two commands, with state 0x3005.
    const Row kRows[] = {
        {"printing (7)", true, 7, {}, 202, 7, 0},
        {"printing (2)", true, 2, {}, 202, 2, 0},
        {"idle", true, 0, {}, -1, 0, 0},
        {"another state", true, 0x3010, {}, -1, 0x3010, 0},
        {"no value: the printer answers", false, 0, {StatusReply('7', 'E', 0x08, 0)}, -1, 0x3008, 1},
        {"no value and no answer", false, 0, {}, 300, 0x3005, 2},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        if (row.hasValue) {
            ASSERT_EQ(platform::Registry::SetDword(platform::Hive::LocalMachine, dataKey, "Printing Status", row.value),
                      platform::RegStatus::Ok);
        } else {
            platform::Registry::DeleteValue(platform::Hive::LocalMachine, dataKey, "Printing Status");
        }
        // A new status object per row, made after the registry write.
        auto status = MakeStatus();
        usb_.readChunks.assign(row.reads.begin(), row.reads.end());
        Forget();
        int32_t state = -5;
        EXPECT_EQ(status->QueryStatus(&state), row.result);
        EXPECT_EQ(state, row.state);
        EXPECT_EQ(usb_.writes.size(), row.commands);
    }
}

// ---------------------------------------------------------------------------
// Media

TEST_F(CStatus_usbTest, MediaOfMostSeriesComesFromTheStatusBlock)
{
    auto status = MakeStatus();
    Bytes reply = StatusReply('7', 'E');
    // Bytes 10, 11 and 17 of the block become width, media type and length; for this series the
    // name stays "-".
    reply[10] = 62;
    reply[11] = 0x4A;
    reply[17] = 100;
    Script({reply});
    MediaInfo media;
    ASSERT_EQ(status->QueryMediaInfo(&media), -1);
    EXPECT_EQ(media.width, 62);
    EXPECT_EQ(media.length, 100);
    EXPECT_EQ(media.mediaType, 0x4A);
    EXPECT_EQ(media.name, "-");
    EXPECT_EQ(usb_.writes, std::vector<Bytes>{kStatusCmd});
}

TEST_F(CStatus_usbTest, PaperOfSeries6ComesFromThePaperReply)
{
    // Series '6' sends this paper request after the status command and takes the paper name and
    // margins from its reply.
    const Bytes kPaperCmd = {0x1B, 0x7E, 0x65, 0x55, 0x00};
    struct Row {
        uint8_t low, high;
        const char* name; // "-": no row
    };
    // Bytes 2..3 form a little-endian value, and each named size matches two values: 0x55,0x08 is
    // 0x0855 and 0x80,0x0C is 0x0C80, both Letter. 0x3412 is Custom. 0x0000 and 0x9808, which is
    // A4's 0x0898 with its bytes swapped, match nothing and give "-".
    const Row kRows[] = {
        {0x55, 0x08, "Letter"}, {0x80, 0x0C, "Letter"}, {0xAD, 0x0A, "Legal"},
        {0x04, 0x10, "Legal"},  {0x98, 0x08, "A4"},     {0xE4, 0x0C, "A4"},
        {0x12, 0x34, "Custom"}, {0x00, 0x00, "-"},      {0x08, 0x98, "-"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto status = MakeStatus();
        Bytes paper(30, 0);
        paper[2] = row.low;
        paper[3] = row.high;
        // Byte 20 becomes formLength and byte 26 bottomMargin, but only when a name matched;
        // otherwise both stay 0.
        paper[20] = 66;
        paper[26] = 3;
        Script({StatusReply('6', 'C'), paper});
        Forget();
        MediaInfo media;
        // Width is preset to show that the series '6' path never writes it.
        media.width = 11;
        ASSERT_EQ(status->QueryMediaInfo(&media), -1);
        EXPECT_EQ(media.series, '6');
        EXPECT_EQ(media.name, row.name);
        const bool named = std::string(row.name) != "-";
        EXPECT_EQ(media.formLength, named ? 66 : 0);
        EXPECT_EQ(media.bottomMargin, named ? 3 : 0);
        EXPECT_EQ(media.width, 11) << "left as it was";
        EXPECT_EQ(usb_.writes, (std::vector<Bytes>{kStatusCmd, kPaperCmd}));
    }
    // A status block with no paper reply after it fails with 300.
    auto status = MakeStatus();
    Script({StatusReply('6', 'C')});
    MediaInfo media;
    EXPECT_EQ(status->QueryMediaInfo(&media), 300) << "no paper reply";
}

// ---------------------------------------------------------------------------
// Fonts

TEST_F(CStatus_usbTest, FontListReplies)
{
    const Bytes alpha = FontRecord(3, "Alpha", 0x1234, 2048);
    const Bytes beta = FontRecord(1, "Beta", 0xBEEF, 4096);
    // The reply starts with a 32-bit little-endian byte count, followed by 40-byte records.
    Bytes many = {0x00, 0x28, 0x00, 0x00}; // 10240 = 256 records
    for (int i = 0; i < 256; ++i) {
        const Bytes r = FontRecord(static_cast<uint8_t>(i), "F", 0, 1);
        many.insert(many.end(), r.begin(), r.end());
    }
    struct Row {
        const char* name;
        std::vector<Bytes> reads;
        int32_t result;
        std::vector<std::string> fonts;
    };
    // 0x50 = 80 bytes means two records and 0x28 = 40 means one, so beta is cut. 0x29 = 41 is not
    // a multiple of 40. 0xFFFFFFF0 is too large. 0x2828 = 10280 bytes is 257 records, one over the
    // 256 that fit. 80 announced with only 40 sent fails, as does a two-byte size.
    const Row kRows[] = {
        {"no fonts", {{0x00, 0x00, 0x00, 0x00}}, -1, {}},
        {"two records in one piece", {Concat({{0x50, 0x00, 0x00, 0x00}, alpha, beta})}, -1, {"Alpha", "Beta"}},
        {"size in two pieces", {{0x28, 0x00}, Concat({{0x00, 0x00}, alpha})}, -1, {"Alpha"}},
        {"records follow later",
         {Concat({{0x50, 0x00, 0x00, 0x00}, Bytes(alpha.begin(), alpha.begin() + 30)}),
          Concat({Bytes(alpha.begin() + 30, alpha.end()), beta})},
         -1,
         {"Alpha", "Beta"}},
        {"more than announced is cut", {Concat({{0x28, 0x00, 0x00, 0x00}, alpha, beta})}, -1, {"Alpha"}},
        {"the largest list", {many}, -1, std::vector<std::string>(256, "F")},
        {"size not a multiple of 40", {{0x29, 0x00, 0x00, 0x00}}, 300, {}},
        {"size beyond any printer", {{0xF0, 0xFF, 0xFF, 0xFF}}, 300, {}},
        {"257 records", {{0x28, 0x28, 0x00, 0x00}}, 300, {}},
        {"fewer records than announced", {Concat({{0x50, 0x00, 0x00, 0x00}, alpha})}, 300, {}},
        {"no size", {{0x50, 0x00}}, 300, {}},
        {"nothing", {}, 300, {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto status = MakeStatus();
        usb_.readChunks.assign(row.reads.begin(), row.reads.end());
        Forget();
        // Two stale entries go in first; the empty names on failing rows show the list is cleared
        // whatever the result.
        std::vector<UserFontEntry> fonts(2); // emptied first
        EXPECT_EQ(status->QueryFontList(&fonts), row.result);
        std::vector<std::string> names;
        for (const UserFontEntry& f : fonts) names.push_back(f.Name());
        EXPECT_EQ(names, row.fonts);
        // Exactly one fixed list command per call, even when the reply is refused.
        EXPECT_EQ(usb_.writes, (std::vector<Bytes>{{0x1B, 0x69, 0x46, 0x66, 0x04, 0x00, 0x00}}));
    }
    auto status = MakeStatus();
    Script({Concat({{0x50, 0x00, 0x00, 0x00}, alpha, beta})});
    std::vector<UserFontEntry> fonts;
    ASSERT_EQ(status->QueryFontList(&fonts), -1);
    ASSERT_EQ(fonts.size(), 2u);
    // The record of beta decodes back to index 1, checksum 0xBEEF and size 4096.
    EXPECT_EQ(fonts[1].Index(), 1);
    EXPECT_EQ(fonts[1].Checksum(), 0xBEEF);
    EXPECT_EQ(fonts[1].DataSize(), 4096u);
}

// ---------------------------------------------------------------------------
// Stored template headers

TEST_F(CStatus_usbTest, TemplateHeaderReplies)
{
    const Bytes h64a = Tq3Header(0x40, 'E', "LABEL-A");
    const Bytes h64b = Tq3Header(0x40, 'F', "LABEL-B");
    const Bytes h128 = Tq3Header(0x80, 'E', "BIG");
    Bytes badSize = Tq3Header(0x50, 'E', "X");
    // Count 0x0100 little-endian = 256, followed by 256 headers of 64 bytes, the largest list
    // accepted.
    Bytes all = {0x00, 0x01};
    for (int i = 0; i < 256; ++i) {
        const Bytes h = Tq3Header(0x40, 'E', "T");
        all.insert(all.end(), h.begin(), h.end());
    }
    struct Row {
        const char* name;
        std::vector<Bytes> reads; // after the file-status reply
        int32_t result;
        std::vector<std::string> titles;
    };
    // The count is 16-bit little-endian. Count 0 with bytes after it, a count over 256
    // ({0x01,0x01} = 257), a missing size byte, or a size other than 0x40/0x80 give 304. Fewer
    // than two bytes, or fewer headers than the count, give 305. Empty first reads are waited
    // through.
    const Row kRows[] = {
        {"none stored", {{0x00, 0x00}}, -1, {}},
        {"count 0 with more bytes", {{0x00, 0x00, 0x90}}, 304, {}},
        {"two 64-byte headers", {Concat({{0x02, 0x00}, h64a, h64b})}, -1, {"LABEL-A", "LABEL-B"}},
        {"a 128-byte header in two pieces",
         {Concat({{0x01, 0x00}, Bytes(h128.begin(), h128.begin() + 100)}), Bytes(h128.begin() + 100, h128.end())},
         -1,
         {"BIG"}},
        {"late first answer", {{}, {}, Concat({{0x01, 0x00}, h64a})}, -1, {"LABEL-A"}},
        {"256 headers are the most", {all}, -1, std::vector<std::string>(256, "T")},
        {"count 257", {Concat({{0x01, 0x01}, h64a})}, 304, {}},
        {"no header size", {{0x01, 0x00, 0x90}}, 304, {}},
        {"header size neither 64 nor 128", {Concat({{0x01, 0x00}, badSize})}, 304, {}},
        {"one byte", {{0x01}}, 305, {}},
        {"headers missing", {Concat({{0x02, 0x00}, h64a})}, 305, {}},
        {"nothing", {}, 305, {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto status = MakeStatus();
        usb_.readChunks.assign(row.reads.begin(), row.reads.end());
        // Each row's first read is the file-status reply, consumed before the header count is
        // read.
        usb_.readChunks.push_front(StatusReply('7', 'E', 0, 0, 0x81));
        Forget();
        const uint64_t start = Clock().NowMs();
        std::vector<Tq3HeaderInfo> headers(1);
        const int32_t result = status->QueryTq3Headers(&headers);
        EXPECT_EQ(result, row.result);
        std::vector<std::string> titles;
        for (const Tq3HeaderInfo& h : headers) titles.push_back(h.Title());
        EXPECT_EQ(titles, row.titles);
        // All three commands (file status, then two header requests) are sent whether or not the
        // header reply parses.
        EXPECT_EQ(usb_.writes,
                  (std::vector<Bytes>{kFileStatusCmd, {0x1B, 0x69, 0x46, 0x49}, {0x1B, 0x69, 0x46, 0x6C, 0x00}}));
        // Caps the total fake-clock time spent on all waits plus the closing pause.
        EXPECT_LE(Clock().NowMs() - start, 2200u + 16000u + 22000u + 5000u);
        const auto sleeps = Clock().Sleeps();
        // A 5000 ms sleep comes last only after a successful, non-empty list.
        EXPECT_EQ(!sleeps.empty() && sleeps.back() == 5000, result == -1 && !row.titles.empty())
            << "a listed set of headers is followed by the printer's pause";
    }

    auto status = MakeStatus();
    Script({Concat({{0x02, 0x00}, h64a, h64b})});
    usb_.readChunks.push_front(StatusReply('7', 'E', 0, 0, 0x81));
    std::vector<Tq3HeaderInfo> headers;
    ASSERT_EQ(status->QueryTq3Headers(&headers), -1);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].headSize, 0x40);
    EXPECT_EQ(headers[0].model, 'E');
    EXPECT_EQ(headers[1].model, 'F');
    // A 64-byte header is copied as 128 bytes, so entry 0 also holds the start of entry 1 (its
    // 0x90 at offset 64); the last entry is zero-padded past the list.
    EXPECT_EQ(headers[0].raw128[64], 0x90) << "the older form keeps the next header's bytes too";
    EXPECT_EQ(headers[1].raw128[64], 0x00) << "but nothing beyond the list";

    Script({});
    // No reads means the file-status step fails with 300, and the header request is not made.
    EXPECT_EQ(status->QueryTq3Headers(&headers), 300) << "no file status: no header request";
}

// ---------------------------------------------------------------------------
// Device configuration and firmware version

TEST_F(CStatus_usbTest, ConfigurationValues)
{
    struct Row {
        const char* name;
        std::string text;
        const char* key;
        int32_t result;
        const char* value;
    };
    // The value after '=' loses quotes, apostrophes and blanks, up to CR LF or LF; the leading
    // bytes \x1C\x2E and the extra CR are also not part of the value. The first matching line
    // wins. A missing line end, '=' or key gives 0 and an empty value.
    const Row kRows[] = {
        {"quoted, CR LF", "ProgVer=\"1.05\"\r\n", "ProgVer", -1, "1.05"},
        {"apostrophes and blanks, LF", "a=b\nProgVer = ' 2.10 ' \nc=d\n", "ProgVer", -1, "2.10"},
        {"control bytes",
         "general_info_program_version=\x1C\x2E"
         "3.4\r\r\n",
         "general_info_program_version", -1, "3.4"},
        {"first of the lines", "ProgVer=1\r\nProgVer=2\r\n", "ProgVer", -1, "1"},
        {"no line end", "ProgVer=\"1.05\"", "ProgVer", 0, ""},
        {"no equals sign", "ProgVer 1.05\r\n", "ProgVer", 0, ""},
        {"no key", "Other=1\r\n", "ProgVer", 0, ""},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        std::string value;
        // A static parser; it needs no port or status object.
        EXPECT_EQ(CStatus_usb::GetConfigurationValue(row.text, row.key, &value), row.result);
        EXPECT_EQ(value, row.value);
    }
}

TEST_F(CStatus_usbTest, FirmwareVersionFromTheDeviceConfiguration)
{
    struct Row {
        const char* name;
        std::vector<Bytes> reads;
        int32_t result;
        const char* version;
    };
    // A key split across reads is joined. general_info_program_version wins over ProgVer even when
    // it comes later. Empty reads before the key are tolerated. The result is prefixed "Main ". A
    // missing key gives 305, while a value without a line end gives 105, unlike the 0 from
    // GetConfigurationValue.
    const Row kRows[] = {
        {"one piece", {Text("Model=HX\r\nProgVer=\"1.05\"\r\n")}, -1, "Main 1.05"},
        {"value in the next piece", {Text("Model=HX\r\nProgVer="), Text("\"1.06\"\r\nx=y\r\n")}, -1, "Main 1.06"},
        {"the long key wins", {Text("ProgVer=1\r\ngeneral_info_program_version=2.0\r\n")}, -1, "Main 2.0"},
        {"silence before the key", {Text("Model=HX\r\n"), {}, {}, Text("ProgVer=3\r\n")}, -1, "Main 3"},
        {"no version key", {Text("Model=HX\r\n")}, 305, ""},
        {"no line end", {Text("ProgVer=\"1.05\"")}, 105, ""},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto status = MakeStatus();
        usb_.readChunks.assign(row.reads.begin(), row.reads.end());
        Forget();
        const uint64_t start = Clock().NowMs();
        std::string version;
        EXPECT_EQ(status->QueryFirmwareVersion(&version), row.result);
        EXPECT_EQ(version, row.version);
        EXPECT_EQ(usb_.writes, (std::vector<Bytes>{{0x1B, 0x69, 0x58, 0x47}}));
        EXPECT_LE(Clock().NowMs() - start, 8 * 2200u + 15000u + 2200u);
    }
}

TEST_F(CStatus_usbTest, ConfigurationTextStopsAtItsLimit)
{
    auto status = MakeStatus();
    // 60 × 256 = 15360 bytes are offered; collection stops at 10000 bytes, returns 305, and asks
    // at most 256 per read.
    for (int i = 0; i < 60; ++i) usb_.readChunks.push_back(Bytes(256, 'x'));
    std::string text;
    std::string key;
    EXPECT_EQ(status->GetDeviceConfiguration(&text, &key), 305);
    EXPECT_EQ(text.size(), 10000u);
    for (uint32_t size : usb_.readSizes) EXPECT_LE(size, 256u);
}

// ---------------------------------------------------------------------------
// Memory, page count, font support status

TEST_F(CStatus_usbTest, MemorySizes)
{
    struct Row {
        const char* name;
        int kind;
        std::vector<Bytes> reads;
        int32_t result;
        uint32_t bytes;
        Bytes command;
    };
    const Bytes available = {0x1B, 0x69, 0x46, 0x69, 0x10, 0x00};
    const Bytes total = {0x1B, 0x69, 0x46, 0x69, 0x11, 0x00};
    // Kind 0 sends the 0x10 request and kind 1 the 0x11 one. The reply is a 4-byte little-endian
    // count: 00 00 10 00 is 0x00100000, and pieces 00 80 | 20 00 AA are 0x00208000 with the
    // surplus 0xAA ignored. Under four bytes gives 300 and leaves the output at 7.
    const Row kRows[] = {
        {"available", 0, {{0x00, 0x00, 0x10, 0x00}}, -1, 0x00100000, available},
        {"total in two pieces", 1, {{0x00, 0x80}, {0x20, 0x00, 0xAA}}, -1, 0x00208000, total},
        {"highest", 1, {{0xFF, 0xFF, 0xFF, 0xFF}}, -1, 0xFFFFFFFF, total},
        {"no answer", 0, {}, 300, 7, available},
        {"half an answer", 1, {{0x00, 0x80}}, 300, 7, total},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto status = MakeStatus();
        usb_.readChunks.assign(row.reads.begin(), row.reads.end());
        Forget();
        uint32_t bytes = 7;
        EXPECT_EQ(status->QueryMemory(&bytes, row.kind), row.result);
        EXPECT_EQ(bytes, row.bytes);
        EXPECT_EQ(usb_.writes, std::vector<Bytes>{row.command});
    }
    auto status = MakeStatus();
    uint32_t bytes = 7;
    // Kind 2 and a null output both return 0 at once, without a command.
    EXPECT_EQ(status->QueryMemory(&bytes, 2), 0);
    EXPECT_EQ(status->QueryMemory(nullptr, 0), 0);
}

TEST_F(CStatus_usbTest, PageCount)
{
    // Three commands in order: switch mode, request, and switch back; the revert is sent even when
    // the reply fails.
    const Bytes mode = {0x1B, 0x69, 0x61, 0x01};
    const Bytes request = {0x1B, 0x69, 0x69, 0x00, 0x32, 0x2E, 0x33, 0x2E, 0x39, 0x2E, 0x34, 0x2E,
                           0x32, 0x2E, 0x31, 0x2E, 0x35, 0x2E, 0x35, 0x2E, 0x31, 0x30, 0x00};
    const Bytes revert = {0x1B, 0x69, 0x61, 0xFF};
    struct Row {
        const char* name;
        std::vector<Bytes> reads;
        int32_t result;
        const char* text;
    };
    // After a 4-byte prefix the count is 4 bytes big-endian: 00 01 E2 40 = 0x0001E240 = 123456,
    // and 00 00 00 2A = 42 with trailing bytes ignored. 0x80000000 prints signed as -2147483648.
    // Fewer than four count bytes give 300 and leave the text unchanged.
    const Row kRows[] = {
        {"count",
         {{0x30, 0x0C, 0x00, 0x04, 0x00, 0x01, 0xE2, 0x40, 0x00, 0x00, 0x00, 0x00}},
         -1,
         "Print Page Count      123456"},
        {"in pieces",
         {{0x30, 0x0C, 0x00, 0x04, 0x00}, {0x00, 0x00, 0x2A, 0x01, 0x02, 0x03, 0x04}},
         -1,
         "Print Page Count      42"},
        {"high bit", {{0x30, 0x0C, 0x00, 0x04, 0x80, 0x00, 0x00, 0x00}}, -1, "Print Page Count      -2147483648"},
        {"count cut short", {{0x30, 0x0C, 0x00, 0x04, 0x00, 0x01, 0xE2}}, 300, "unchanged"},
        {"no answer", {}, 300, "unchanged"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto status = MakeStatus();
        usb_.readChunks.assign(row.reads.begin(), row.reads.end());
        Forget();
        const uint64_t start = Clock().NowMs();
        std::string text = "unchanged";
        EXPECT_EQ(status->QueryTotalPageCount(&text), row.result);
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(usb_.writes, (std::vector<Bytes>{mode, request, revert})) << "command mode is left whatever came";
        EXPECT_LE(Clock().NowMs() - start, 5000u + 2200u);
    }
}

TEST_F(CStatus_usbTest, FontSupportStatusNeedsTheWholeBlock)
{
    const Bytes reply = StatusReply('7', 'E', 0, 0, 0x81);
    struct Row {
        const char* name;
        std::vector<Bytes> reads;
        int32_t result;
    };
    // The whole 32-byte block must arrive, across pieces and empty reads if need be; 31 bytes give
    // 300.
    const Row kRows[] = {
        {"whole", {reply}, -1},
        {"in pieces", {Bytes(reply.begin(), reply.begin() + 5), {}, Bytes(reply.begin() + 5, reply.end())}, -1},
        {"part of it", {Bytes(reply.begin(), reply.begin() + 31)}, 300},
        {"nothing", {}, 300},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto status = MakeStatus();
        usb_.readChunks.assign(row.reads.begin(), row.reads.end());
        Forget();
        uint8_t block[32] = {};
        EXPECT_EQ(status->QueryFontSupportStatus(block), row.result);
        if (row.result == -1) {
            EXPECT_EQ(Bytes(block, block + 32), reply);
        }
        EXPECT_EQ(usb_.writes, std::vector<Bytes>{kFileStatusCmd});
        // Each read asks only for the bytes still missing, so none asks for more than 32.
        for (uint32_t size : usb_.readSizes) EXPECT_LE(size, 32u) << "reads only what is missing";
        EXPECT_FALSE(status->IsCacheValid());
    }
}

// ---------------------------------------------------------------------------
// Raw reads

TEST_F(CStatus_usbTest, ReadBufferTakesWhatComesUpToTheWantedCount)
{
    struct Row {
        const char* name;
        std::vector<Bytes> reads;
        uint32_t wanted;
        uint32_t got;
        std::vector<uint32_t> asks;
    };
    // Each ask shrinks by what arrived: 100 asked, 50 came; 50 asked, 30 came; 20 asked, nothing
    // came; count 80. 600 is asked as 256, 256, 88. A wanted count of 0 reads nothing.
    const Row kRows[] = {
        {"more there than wanted", {Bytes(300, 0x41)}, 100, 100, {100}},
        {"less there than wanted", {Bytes(50, 0x41), Bytes(30, 0x42)}, 100, 80, {100, 50, 20}},
        {"in chunks", {Bytes(600, 0x43)}, 600, 600, {256, 256, 88}},
        {"nothing", {}, 10, 0, {10}},
        {"nothing wanted", {Bytes(5, 0x44)}, 0, 0, {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto status = MakeStatus();
        usb_.readChunks.assign(row.reads.begin(), row.reads.end());
        Forget();
        // The buffer is 8 bytes larger and prefilled with 0xEE, so any write past the returned
        // count shows.
        Bytes buffer(row.wanted + 8, 0xEE);
        uint32_t count = row.wanted;
        EXPECT_EQ(status->ReadBuffer(buffer.data(), &count), -1);
        EXPECT_EQ(count, row.got);
        EXPECT_EQ(buffer[row.got], 0xEE) << "nothing past what came";
        EXPECT_EQ(usb_.readSizes, row.asks);
        // Raw reads run with read-until-time-out off and switch it back on before returning.
        for (bool flag : usb_.readUntilTimeoutAtRead) EXPECT_FALSE(flag);
        EXPECT_TRUE(usb_.readUntilTimeout) << "read-until-time-out is on again";
    }
}

TEST_F(CStatus_usbTest, FileStatusWaits)
{
    const Bytes reply = StatusReply('7', 'E', 0, 0, 0x81);
    struct Row {
        const char* name;
        std::vector<Bytes> reads;
        uint64_t timeoutMs;
        int32_t result;
        uint64_t maxElapsedMs;
    };
    // The call only waits, and partial replies are dropped until a full block comes. A time-out of
    // 0 gives 305 at once, even with a reply waiting.
    const Row kRows[] = {
        {"at once", {reply}, 60000, -1, 0},
        {"after the printer's restart", {{}, {}, reply}, 60000, -1, 3 * 2000 + 2 * 3000},
        {"a partial reply is dropped", {Bytes(10, 0x81), Bytes(4, 0x00), reply}, 60000, -1, 3200},
        {"nothing within the time-out", {}, 10000, 305, 10000},
        {"no time at all", {reply}, 0, 305, 0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto status = MakeStatus();
        usb_.readChunks.assign(row.reads.begin(), row.reads.end());
        Forget();
        const uint64_t start = Clock().NowMs();
        uint8_t block[32] = {};
        EXPECT_EQ(status->ReadFileStatusInfo(block, row.timeoutMs), row.result);
        if (row.result == -1) {
            EXPECT_EQ(Bytes(block, block + 32), reply);
        }
        EXPECT_LE(Clock().NowMs() - start, row.maxElapsedMs);
        EXPECT_TRUE(usb_.writes.empty()) << "it only waits";
    }
    auto status = MakeStatus();
    Script({});
    const uint64_t start = Clock().NowMs();
    uint8_t block[32];
    // The default wait ends in 305 after between 60000 and 65000 ms of fake time.
    EXPECT_EQ(status->ReadFileStatusInfoDefault(block), 305);
    EXPECT_GE(Clock().NowMs() - start, 60000u);
    EXPECT_LE(Clock().NowMs() - start, 65000u);
}

// ---------------------------------------------------------------------------
// The rest of the interface

TEST_F(CStatus_usbTest, OperationsThisChannelDoesNotServe)
{
    // Text queries return 0, the HTTP queries 107, and IsSnmpLibReady and CertificateSupport -1;
    // none of them writes to the port.
    auto status = MakeStatus();
    std::string text;
    int value = 0;
    EXPECT_EQ(status->QueryFirmwareVersionFromTq3(&text), 0);
    EXPECT_EQ(status->QueryMDMDirectMode(&text), 0);
    EXPECT_EQ(status->QueryMDMServerName(&text), 0);
    EXPECT_EQ(status->QueryMDMServerPort(&text), 0);
    EXPECT_EQ(status->QuerySntpServerState(&text), 0);
    EXPECT_EQ(status->QueryMDMModeState(&text), 0);
    EXPECT_EQ(status->QueryMDMCommunicationState(&text), 0);
    EXPECT_EQ(status->QueryHttpSupport(&value), 107);
    EXPECT_EQ(status->QueryHttpLoginMode(&value), 107);
    EXPECT_EQ(status->IsSnmpLibReady(), -1);
    EXPECT_EQ(status->QueryHrPrinterStatus(&value), 0);
    EXPECT_EQ(status->CertificateSupport(), -1) << "the certificate commands go over USB";
    EXPECT_TRUE(usb_.writes.empty());
}

TEST_F(CStatus_usbTest, DeviceNameAnswersFromTheCacheWithoutReading)
{
    auto status = MakeStatus();
    std::string name = "unchanged";
    // Before any read the cached block is zeroed, so no name is found, 0 is returned and the
    // output is untouched.
    EXPECT_EQ(status->QueryDeviceName(&name), 0) << "a zeroed block names no model";
    EXPECT_EQ(name, "unchanged");
    Script({StatusReply('7', 'E')});
    char series = 0, model = 0;
    ASSERT_EQ(status->QuerySeriesAndModelCode(&series, &model), -1);
    Forget();
    // After a status read the name comes from the cached block, with no port opened; it matches
    // the model named in kDriverKey.
    EXPECT_EQ(status->QueryDeviceName(&name), -1);
    EXPECT_EQ(name, "Tarvell HX-5170K");
    EXPECT_EQ(usb_.opens, 0);
}

} // namespace
} // namespace usbtest
