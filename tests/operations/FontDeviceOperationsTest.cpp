// The font operations that talk to the printer: SendFont, GetFonts, RemoveFont and
// the font-support check, on the transfer tests' fakes. What reached the printer
// is read off the wire; the bytes are written out by hand from the commands.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FontsFixture.h"

namespace {

// The removal of every user font and the removal of index 7 differ only in their last three bytes;
// RemoveFontSendsTheRemovalInRasterModeAndLeavesIt maps "*" to the first and "7" to the second.
const Bytes kRemoveAll = {0x1B, 0x69, 0x61, 0x01, 0x1B, 0x69, 0x46, 0x66, 0x03, 0x00, 0x00};
const Bytes kRemoveSeven = {0x1B, 0x69, 0x61, 0x01, 0x1B, 0x69, 0x46, 0x66, 0x02, 0x00, 0x07};

// The wire events of the device check that each font operation runs first. kListQuery is what a
// GetFonts call adds: the device check, the font-support query, then the list itself.
const std::vector<std::string> kDeviceCheck = {"status.QueryStatus", "status.QuerySeriesAndModelCode"};
const std::vector<std::string> kListQuery = {"status.QueryStatus", "status.QuerySeriesAndModelCode",
                                             "status.QueryFontSupportStatus", "status.QueryFontList"};

// Concatenates the event lists in the order given, so that an expected sequence can be built from
// the named pieces above.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// FontFileBytes gives the expected upload as a string, while the port records its writes as bytes,
// so this converts one to the other for comparison.
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- SendFont ------------------------------------------------------------------

class SendFontTest : public FontsTest {
protected:
    void SetUp() override
    {
        FontsTest::SetUp();
        // font holds the path that WriteFile returns, and every SendFont call in these tests
        // passes it.
        font = WriteFile("Sample.ttf", TinyFont());
    }
    std::string font;
};

TEST_F(SendFontTest, SendsTheFontFileAndFindsItInThePrintersList)
{
    // Each QueryFontList call appears to take the next list, so this single list is the one seen
    // when the upload is verified. Its entry at index 5 carries the tiny font's checksum, so the
    // font counts as found.
    fonts.lists = {{FontEntry(4, "Other", 0x1111, 10), FontEntry(5, "MyFont", kTinyFontSum, 34)}};
    Reply(0);
    CaptureConsole();
    EXPECT_EQ(ops.SendFont(font, 5, "MyFont"), -1);
    EXPECT_EQ(Console(), "Transferring Sample.ttf\nVerifying Sample.ttf\n");

    // The order matters: the device check and the support query come first, then the upload (open,
    // write, read of the reply), and only then the list query that verifies the font.
    EXPECT_EQ(
        wire.events,
        Join({kDeviceCheck, {"status.QueryFontSupportStatus", "port.Open", "port.Write", "port.Read"}, kListQuery}));
    ASSERT_EQ(firmwarePort.writes.size(), 1u);
    EXPECT_EQ(firmwarePort.writes[0], AsBytes(FontFileBytes(5, "MyFont", kTinyFontSum, TinyFont())));
    // The upload sets exactly one port timeout, of 600000 ms.
    EXPECT_EQ(firmwarePort.timeouts, std::vector<uint32_t>{600000});
    EXPECT_TRUE(TempEntries().empty());
    EXPECT_EQ(fonts.clears, 0);
    EXPECT_TRUE(Logged("Start - SendFont."));
    EXPECT_TRUE(Logged("End - SendFont (lResult = -1)"));
}

TEST_F(SendFontTest, WithoutAnIndexTheFontGoesToTheFirstFreeOne)
{
    // The first list has indexes 0, 1 and 3 in use, so the lowest free index is 2. The second
    // list, read during verification, has "N" at index 2 with the right checksum. That gives two
    // list queries in all.
    fonts.lists = {FontsAt({0, 1, 3}),
                   {FontEntry(0, "A"), FontEntry(1, "B"), FontEntry(2, "N", kTinyFontSum), FontEntry(3, "C")}};
    Reply(0);
    EXPECT_EQ(ops.SendFont(font, -1, "N"), -1);
    ASSERT_EQ(firmwarePort.writes.size(), 1u);
    EXPECT_EQ(firmwarePort.writes[0], AsBytes(FontFileBytes(2, "N", kTinyFontSum, TinyFont())));
    EXPECT_EQ(wire.Count("status.QueryFontList"), 2);
}

TEST_F(SendFontTest, AFontTheListDoesNotShowAfterwardsFails)
{
    const struct {
        const char* what;
        std::vector<UserFontEntry> after;
        int32_t listResult;
        const char* line;
    } cases[] = {
        {"empty list", {}, -1, "*ERR - Failed to Verify font, font list is empty."},
        {"right index, other checksum",
         {FontEntry(5, "MyFont", kTinyFontSum + 1, 34)},
         -1,
         "*ERR - Failed to Verify font, font MyFont not found."},
        {"right checksum, other index",
         {FontEntry(6, "MyFont", kTinyFontSum, 34)},
         -1,
         "*ERR - Failed to Verify font, font MyFont not found."},
        {"list not readable", {}, 300, "*ERR - Failed to GetFonts. 300"},
    };
    // A match needs both the index and the checksum. A list that cannot be read is logged with its
    // own code, 300, yet SendFont still returns 304.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fixture state carries over from one iteration to the next, so the log, the lists, the
        // list result and the clear count are reset by hand.
        ClearLog();
        fonts.lists = {c.after};
        fonts.listResult = c.listResult;
        fonts.clears = 0;
        Reply(0);
        EXPECT_EQ(ops.SendFont(font, 5, "MyFont"), 304);
        EXPECT_TRUE(Logged(c.line)) << Log();
        EXPECT_TRUE(Logged("End - SendFont (lResult = 304)"));
        EXPECT_TRUE(TempEntries().empty());
        EXPECT_GT(fonts.clears, 0);
    }
}

TEST_F(SendFontTest, APrinterThatRefusesTheUploadIsNotAskedForItsList)
{
    // Reply byte 1 makes the printer refuse the upload. SendFont then stops with 304 after
    // "Transferring", and never verifies.
    Reply(1);
    CaptureConsole();
    EXPECT_EQ(ops.SendFont(font, 5, "MyFont"), 304);
    EXPECT_EQ(Console(), "Transferring Sample.ttf\n");
    EXPECT_FALSE(wire.Has("status.QueryFontList"));
    EXPECT_TRUE(Logged("*ERR - Reply error byte 01"));
    EXPECT_TRUE(Logged("*ERR - Failed to SendFileCommon. 304"));
    EXPECT_TRUE(TempEntries().empty());
}

TEST_F(SendFontTest, RefusalsComeBeforeTheFontReachesThePrinter)
{
    const struct {
        const char* what;
        std::function<void()> setUp;
        int index;
        ResultCode result;
        const char* line;
        // False only for the address target, whose refusal comes before the status is asked for at
        // all.
        bool statusAsked; // the device check ran
    } cases[] = {
        {"index 256", [] {}, 256, 118, "*ERR - The font index 256 >255 or <-1.", true},
        {"index -2", [] {}, -2, 118, "*ERR - The font index -2 >255 or <-1.", true},
        {"target by address", [&] { dataPort.lan = true; }, 5, 107, "*ERR - Not support SendFont by LAN.", false},
        {"printer without user fonts", [&] { fonts.supportByte = 0x02; }, 5, 117,
         "*ERR - The printer don't support functions for user setting fonts.", true},
        {"font support not readable", [&] { fonts.supportResult = 300; }, 5, 300, nullptr, true},
        // A print queue on a TCP/IP port whose SNMP library is missing gets past the
        // readiness of SendFont, but not past the font-support check.
        {"no SNMP library", [&] { fonts.ready = 114; }, 5, 114, nullptr, true},
        {"busy printer", [&] { fonts.state = 0x3001; }, 5, 0, "   Printer status is not Idle. 3001", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        // These restore the passing defaults: support byte 0x01 means user fonts are supported,
        // and -1 is the success result of the support and readiness answers. SendFont returns -1
        // when it succeeds.
        dataPort.lan = false;
        fonts.supportByte = 0x01;
        fonts.supportResult = -1;
        fonts.ready = -1;
        fonts.state = 0;
        c.setUp();
        // Cleared after setUp, so that only the events of this SendFont call are checked.
        wire.events.clear();
        EXPECT_EQ(ops.SendFont(font, c.index, "MyFont"), c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << Log();
        }
        EXPECT_FALSE(wire.Any("port.")) << "nothing may be sent";
        EXPECT_EQ(wire.Has("status.QueryStatus"), c.statusAsked);
        EXPECT_TRUE(TempEntries().empty());
    }
    // Across all cases the firmware port is never written, so each refusal happens before the
    // upload.
    EXPECT_TRUE(firmwarePort.writes.empty());
}

// ---- GetFonts and the font-support check -----------------------------------------

TEST_F(FontsTest, GetFontsListsThePrintersFontsByIndex)
{
    fonts.lists = {{FontEntry(9, "Nine"), FontEntry(2, "Two"), FontEntry(200, "Big"), FontEntry(0, "Zero")}};
    // The stale entry must be gone afterwards, which shows that GetFonts replaces the list rather
    // than appending to it.
    std::vector<UserFontEntry> list = {FontEntry(77, "stale")};
    EXPECT_EQ(ops.GetFonts(&list), -1);
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.Name());
    // The printer's list is returned sorted by index: 0, 2, 9, 200.
    EXPECT_EQ(names, (std::vector<std::string>{"Zero", "Two", "Nine", "Big"}));
    EXPECT_EQ(wire.events, kListQuery);
    EXPECT_EQ(fonts.clears, 0);
    EXPECT_TRUE(Logged("Start - GetFonts."));
    EXPECT_TRUE(Logged("End - GetFonts (lResult = -1)"));
    EXPECT_TRUE(Logged("Start - checkIfFontSupported."));
    EXPECT_TRUE(Logged("End - checkIfFontSupported (lResult = -1)"));
}

TEST_F(FontsTest, GetFontsFailures)
{
    const struct {
        const char* what;
        std::function<void()> setUp;
        bool nullList;
        ResultCode result;
        const char* line;
        bool listAsked;
    } cases[] = {
        {"no list", [] {}, true, 0, "*ERR: Invalid arguments.", false},
        {"target by address", [&] { dataPort.lan = true; }, false, 107, "*ERR - Not support GetFonts by LAN.", false},
        {"printer without user fonts", [&] { fonts.supportByte = 0xFE; }, false, 117,
         "*ERR - The printer don't support functions for user setting fonts.", false},
        {"font support not readable", [&] { fonts.supportResult = 301; }, false, 301,
         "End - checkIfFontSupported (lResult = 301)", false},
        {"no SNMP library", [&] { fonts.ready = 114; }, false, 114, "End - checkIfFontSupported (lResult = 114)",
         false},
        {"list not readable", [&] { fonts.listResult = 300; }, false, 300, nullptr, true},
        {"unsupported model", [&] { fonts.live.bytes[4] = 'B'; }, false, 105, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        dataPort.lan = false;
        fonts.ready = -1;
        fonts.supportByte = 0x01;
        fonts.supportResult = -1;
        fonts.listResult = -1;
        // Each case starts from a fresh status reply. The "unsupported model" case changes one
        // byte of it to get 105.
        fonts.live = StatusReply().HeaderCheck(1);
        fonts.cacheValid = false;
        fonts.clears = 0;
        c.setUp();
        wire.events.clear();
        std::vector<UserFontEntry> list;
        EXPECT_EQ(ops.GetFonts(c.nullList ? nullptr : &list), c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << Log();
        }
        // Only a failure at the list query itself gets as far as asking for the list; every
        // earlier refusal stops before it.
        EXPECT_EQ(wire.Has("status.QueryFontList"), c.listAsked);
        // Every failure path raises the clear count, including the invalid-argument one.
        EXPECT_GT(fonts.clears, 0);
        EXPECT_TRUE(Logged("End - GetFonts (lResult = " + std::to_string(c.result) + ")"));
    }

    // Without connection objects the list pointer is not even looked at.
    ops.SetPortInstances(nullptr, nullptr, nullptr, nullptr, &console);
    EXPECT_EQ(ops.GetFonts(nullptr), 200);
}

TEST_F(FontsTest, FontSupportCheckTakesOnlyAReadyStatusObject)
{
    // The support check runs no device check of its own, only the support query.
    EXPECT_EQ(ops.checkIfFontSupported(), -1);
    EXPECT_EQ(wire.events, std::vector<std::string>{"status.QueryFontSupportStatus"});
    fonts.ready = 114;
    // When the status object is not ready, 114 comes back without any query being made; the count
    // stays at 1 from the first call.
    EXPECT_EQ(ops.checkIfFontSupported(), 114);
    EXPECT_EQ(wire.Count("status.QueryFontSupportStatus"), 1);
}

// ---- RemoveFont ------------------------------------------------------------------

TEST_F(FontsTest, RemoveFontSendsTheRemovalInRasterModeAndLeavesIt)
{
    const struct {
        const char* index;
        Bytes command;
    } cases[] = {{"*", kRemoveAll}, {"7", kRemoveSeven}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        wire.events.clear();
        firmwarePort.writes.clear();
        firmwarePort.timeouts.clear();
        Reply(0);
        EXPECT_EQ(ops.RemoveFont(c.index), -1);
        // The removal is followed by a second open and write that leave raster mode. That second
        // write reads no reply. Each write sets a 600000 ms timeout.
        ASSERT_EQ(firmwarePort.writes.size(), 2u);
        EXPECT_EQ(firmwarePort.writes[0], c.command);
        EXPECT_EQ(firmwarePort.writes[1], kLeaveRasterMode);
        EXPECT_EQ(firmwarePort.timeouts, (std::vector<uint32_t>{600000, 600000}));
        EXPECT_EQ(wire.events, Join({kDeviceCheck,
                                     {"status.QueryFontSupportStatus", "port.Open", "port.Write", "port.Read",
                                      "port.Open", "port.Write"}}));
    }
    EXPECT_EQ(fonts.clears, 0);
    EXPECT_TRUE(Logged("Start - RemoveFont."));
    EXPECT_TRUE(Logged("Start - removeFonts."));
    EXPECT_TRUE(Logged("Start to send Revert Command Mode Command."));
    EXPECT_TRUE(Logged("End - removeFonts (lResult = -1)"));
    EXPECT_TRUE(Logged("End - RemoveFont (lResult = -1)"));
}

TEST_F(FontsTest, RemoveFontRefusesABadIndexTextWithoutSendingAnything)
{
    const std::string sixty(60, '9');
    // Rejected: 256 is above the range, -1 is refused here although SendFont takes it, and so are
    // non-digits, a leading space and a 60-digit number.
    for (const std::string& index :
         {std::string("256"), std::string("-1"), std::string("ZERO"), std::string("1a"), std::string(" 1"), sixty}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ops.RemoveFont(index), 118);
        EXPECT_FALSE(wire.Any("port."));
    }
    EXPECT_TRUE(Logged("*ERR - Invalid font index 1a"));
    // The 60-digit text appears cut to 50 characters in the log line.
    EXPECT_TRUE(Logged("*ERR - Invalid font index " + std::string(50, '9')));
    EXPECT_GT(fonts.clears, 0);
}

TEST_F(FontsTest, RemoveFontReadsTheOutcomeFromTheFifthReplyByte)
{
    const struct {
        const char* what;
        std::vector<Bytes> chunks;
        ResultCode result;
    } cases[] = {
        {"failure", {{0x46, 0x66, 0x02, 0x00, 0x01}}, 307},
        {"another value", {{0x46, 0x66, 0x02, 0x00, 0x02}}, -1},
        {"in pieces", {{0x46, 0x66}, {}, {0x02, 0x00, 0x01}}, 307},
        {"too long", {{0x46, 0x66, 0x02, 0x00, 0x00, 0x01}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        firmwarePort.writes.clear();
        firmwarePort.readChunks.assign(c.chunks.begin(), c.chunks.end());
        EXPECT_EQ(ops.RemoveFont("3"), c.result);
        // The command that leaves raster mode goes out whatever the answer.
        ASSERT_EQ(firmwarePort.writes.size(), 2u);
        EXPECT_EQ(firmwarePort.writes[1], kLeaveRasterMode);
    }
    EXPECT_TRUE(Logged("End - RemoveFont (lResult = 307)"));
}

// Without its outcome byte the removal is not known to have happened.
TEST_F(FontsTest, RemoveFontWithoutAFullAnswerFailsAfterFiveMinutes)
{
    const struct {
        const char* what;
        std::vector<Bytes> chunks;
    } cases[] = {
        {"no answer", {}},
        {"four bytes of five", {{0x46, 0x66, 0x02, 0x00}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        firmwarePort.writes.clear();
        // reads is reset so the count below covers only this call.
        firmwarePort.reads = 0;
        firmwarePort.readChunks.assign(c.chunks.begin(), c.chunks.end());
        const int clears = fonts.clears;
        const uint64_t start = Elapsed();
        EXPECT_EQ(ops.RemoveFont("3"), 300);
        EXPECT_GE(Elapsed() - start, 300000u);
        // The call gives up after 300000 ms of program time, with at most 200 ms of slack.
        EXPECT_LT(Elapsed() - start, 300000u + 200u);
        // At least 2900 reads in 300000 ms means the reply is polled no more than about 103 ms
        // apart.
        EXPECT_GE(firmwarePort.reads, 2900);
        // Raster mode is left all the same.
        ASSERT_EQ(firmwarePort.writes.size(), 2u);
        EXPECT_EQ(firmwarePort.writes[1], kLeaveRasterMode);
        EXPECT_GT(fonts.clears, clears);
    }
    EXPECT_TRUE(Logged("End - RemoveFont (lResult = 300)"));
}

TEST_F(FontsTest, RemoveFontPortFailures)
{
    // A failed write still leaves raster mode; a port that does not open gets nothing.
    firmwarePort.writeResults = {302};
    EXPECT_EQ(ops.RemoveFont("*"), 302);
    EXPECT_TRUE(Logged("*ERR - Failed to write all data. (Writted=0, Expected=11)"));
    ASSERT_EQ(firmwarePort.writes.size(), 2u);
    EXPECT_EQ(firmwarePort.writes[1], kLeaveRasterMode);
    EXPECT_FALSE(wire.Has("port.Read"));
    const int clearsAfterWrite = fonts.clears;
    EXPECT_GT(clearsAfterWrite, 0);

    firmwarePort.writes.clear();
    // A port that will not open gives 200 and the same log line as missing connection objects, and
    // nothing is written.
    firmwarePort.openResult = false;
    EXPECT_EQ(ops.RemoveFont("*"), 200);
    EXPECT_TRUE(firmwarePort.writes.empty());
    EXPECT_TRUE(Logged("*ERR - SetPortInstances is not called."));
    EXPECT_GT(fonts.clears, clearsAfterWrite);
}

TEST_F(FontsTest, RemoveFontRefusesAnAddressAndAPrinterWithoutUserFonts)
{
    dataPort.lan = true;
    EXPECT_EQ(ops.RemoveFont("*"), 107);
    EXPECT_TRUE(Logged("*ERR - Not support RemoveFont by LAN."));
    // The address check comes before any traffic, even the status query, so the wire stays empty.
    EXPECT_TRUE(wire.events.empty());

    dataPort.lan = false;
    // Support byte 0 means no user fonts: 117, with nothing sent to the port.
    fonts.supportByte = 0;
    EXPECT_EQ(ops.RemoveFont("*"), 117);
    EXPECT_FALSE(wire.Any("port."));
}

} // namespace
