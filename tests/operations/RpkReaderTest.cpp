// The package reader on crafted files. Every file is built here by hand, byte by byte, from
// the file layout; each case must give its result without reading past the bytes
// present (the suite also runs under ASan).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CraftedPackages.h"
#include "OperationsFixture.h"
#include "operations/RpkReader.h"

namespace {

using namespace crafted;
using RpkReaderTest = OperationsTest;

// One crafted file and what the reader must give back for it. The result code, the record count,
// the restart and reconnect values and the country are always compared. A null modelName leaves
// the model name unchecked, and each entry of lines must appear somewhere in the log.
struct RpkCase {
    const char* name;
    std::string bytes;
    ResultCode expected;
    size_t records = 0;
    int restart = 0;
    int reconnect = 0;
    char country = 'X'; // 'X' is the caller's initial value
    const char* modelName = nullptr;
    std::vector<std::string> lines = {}; // lines the log must hold
};

// Builds every crafted case from the helpers of CraftedPackages.h, so the byte layouts follow one
// description of the file.
std::vector<RpkCase> RpkCases()
{
    // A package with one record of type 0x0100 and 1000 data bytes. The size is even, so no pad
    // byte follows; most cases derive from it or repeat its shape.
    const std::string good = Package("HX-5170K", Record(Fields(0x0100, 1000), Data(1000)));
    HeaderFields badMark = Fields(0x0100, 4);
    badMark.mark = 0x91;
    HeaderFields otherCodes = Fields(0x0200, 4);
    otherCodes.series = '5';
    otherCodes.model = '8';
    // One complete record, put before a cut second header so the reader has already kept one
    // record when it fails.
    std::string firstOnly = Record(Fields(0x0100, 4), Data(4));
    // The first 125 of a 128-byte header, three bytes short of what the reader needs to validate
    // it.
    std::string cutHeader = Header(Fields(0x0100, 4)).substr(0, 125);

    // The analyzed sizes in the log add header, size field and data, plus a pad byte for odd data.
    // 128 + 4 + 1000 = 1132 against the 1133 bytes present; 128 + 4 + 0xFFFFFFFF + 1 = 4294967428,
    // which shows the sum is not cut to 32 bits.
    std::vector<RpkCase> cases = {
        {"113 bytes", good.substr(0, 113), 110, 0, 0, 0, 'X', nullptr, {"*ERR: File size is not enough. File = 113"}},
        {"preamble differs in its last byte",
         good.substr(0, 41) + "G" + good.substr(42),
         110,
         0,
         0,
         0,
         'X',
         nullptr,
         {"*ERR: Failed to check rpk Header."}},
        {"converter-made package", good, -1, 1, 0, 0, 'X', "HX-5170K"},
        {"record without the repeated size",
         Package("HX-5170K", Record(Fields(0x0100, 1000), Data(1000), false)),
         110,
         1,
         0,
         0,
         'X',
         "HX-5170K",
         {"*ERR - This TQ3 file (might be included in RPK file) requires data size information between TQ3 header "
          "and native data."}},
        {"two restart records, the last one decides",
         Package("HX-5170K",
                 Record(Fields(0x0600, 6, 0x80, '1', 0), Data(6)) + Record(Fields(0x0600, 4, 0x80, '2', 1), Data(4))),
         -1, 2, 1, 0, '2', "HX-5170K"},
        {"the same records the other way round",
         Package("HX-5170K",
                 Record(Fields(0x0600, 4, 0x80, '2', 1), Data(4)) + Record(Fields(0x0600, 6, 0x80, '1', 0), Data(6))),
         -1, 2, 1, 1, '1', "HX-5170K"},
        {"128-byte 0x0681 record: no country check",
         Package("HX-5170K", Record(Fields(0x0681, 8, 0x80, '7', 0), Data(8))), -1, 1, 1, 1, '0', "HX-5170K"},
        {"64-byte 0x0681 record keeps the country",
         Package("HX-5170K", Record(Fields(0x0681, 8, 0x40, '7', 0), Data(8))), -1, 1, 1, 1, 'X', "HX-5170K"},
        {"64-byte 0x0610 record gives its country",
         Package("HX-5170K", Record(Fields(0x0610, 8, 0x40, '4', 1), Data(8))), -1, 1, 1, 0, '4', "HX-5170K"},
        {"128-byte 0x0601 record: no country check, not restart country",
         Package("HX-5170K", Record(Fields(0x0601, 8, 0x80, '4', 1), Data(8))), -1, 1, 1, 0, '0', "HX-5170K"},
        {"a trailing pad byte after odd data",
         Package("HX-5170K", Record(Fields(0x0100, 999), Data(999)) + std::string(1, '\0')), -1, 1, 0, 0, 'X',
         "HX-5170K"},
        {"a trailing byte after even data",
         Package("HX-5170K", Record(Fields(0x0100, 1000), Data(1000)) + std::string(1, '\0')),
         110,
         1,
         0,
         0,
         'X',
         "HX-5170K",
         {"*ERR - TQ3 is not much as expected result.", "       Actual TQ3 Size = 1133",
          "       Analized Result = 1132"}},
        {"model name without its 0 byte",
         kPreamble + "HX-5170K" + std::string(100, 'A'),
         110,
         0,
         0,
         0,
         'X',
         nullptr,
         {"*ERR: no rpk data after the model name."}},
        {"only zeros after the model name",
         kPreamble + "HX" + std::string(100, '\0'),
         110,
         0,
         0,
         0,
         'X',
         "HX",
         {"*ERR: no rpk data not contain TQ3 writing command at offset 44."}},
        {"lead-in differs",
         Package("HX-5170K",
                 "\x1b"
                 "iFI"
                 "\x1b"
                 "iFE" +
                     Header(Fields(0x0100, 4)) + Le32(4) + Data(4)),
         110,
         0,
         0,
         0,
         'X',
         "HX-5170K",
         {"*ERR: no rpk data not contain TQ3 writing command at offset 52."}},
        {"head mark 0x91",
         Package("HX-5170K", Record(badMark, Data(4))),
         110,
         0,
         0,
         0,
         'X',
         "HX-5170K",
         {"*ERR - Failed to validate TQ3 Header.", "       HeadMark = 0x91 HeadSize = 0x80"}},
        {"head size 0x41",
         Package("HX-5170K", kLeadIn + "\x90\x41" + std::string(126, '\0') + Le32(0)),
         110,
         0,
         0,
         0,
         'X',
         "HX-5170K",
         {"       HeadMark = 0x90 HeadSize = 0x41"}},
        {"header cut short",
         Package("HX-5170K", kLeadIn + cutHeader),
         110,
         0,
         0,
         0,
         'X',
         "HX-5170K",
         {"*ERR - Failed to validate TQ3 Header."}},
        {"second header cut short",
         Package("HX-5170K", firstOnly + kLeadIn + cutHeader),
         110,
         1,
         0,
         0,
         'X',
         "HX-5170K",
         {"*ERR - Failed to validate TQ3 Header."}},
        {"data size far beyond the file, repeated",
         Package("HX-5170K", kLeadIn + Header(Fields(0x0100, 0xFFFFFFFF)) + Le32(0xFFFFFFFF) + Data(10)),
         110,
         1,
         0,
         0,
         'X',
         "HX-5170K",
         {"       Actual TQ3 Size = 142", "       Analized Result = 4294967428"}},
        {"data size far beyond the file, not repeated",
         Package("HX-5170K", kLeadIn + Header(Fields(0x0100, 0xFFFFFFFF)) + Data(10)),
         110,
         1,
         0,
         0,
         'X',
         "HX-5170K",
         {"*ERR - This TQ3 file (might be included in RPK file) requires data size information between TQ3 header "
          "and native data."}},
        {"size field cut short", Package("HX-5170K", kLeadIn + Header(Fields(0x0100, 0)) + std::string(2, '\0')), 110,
         1, 0, 0, 'X', "HX-5170K"},
        {"lead-in followed by nothing", Package(std::string(63, 'N'), kLeadIn), -1, 0, 0, 0, 'X', nullptr},
        {"records of two printers: the last one's codes",
         Package("HX-5170K", Record(Fields(0x0100, 4), Data(4)) + Record(otherCodes, Data(4))), -1, 2, 0, 0, 'X',
         "HX-5170K"},
    };
    return cases;
}

// Runs every crafted case through ReadRpkFile and checks each result and output field, with the
// log printed on a failed result.
TEST_F(RpkReaderTest, RpkFilesCrafted)
{
    // Each case starts from an empty log and a fresh PackageRead, and overwrites the same
    // case.rpk. One case's output or log lines therefore cannot satisfy the next.
    for (const RpkCase& c : RpkCases()) {
        SCOPED_TRACE(c.name);
        ClearLog();
        const std::string path = WriteBytes("case.rpk", c.bytes);
        PackageRead read;
        // Seeding 7 and 'X' shows which fields the reader writes. An expected 0 means it set
        // restart or reconnect even when it failed, and an expected 'X' means it left the country
        // alone.
        read.restart = 7;
        read.reconnect = 7;
        read.country = 'X';
        const ResultCode result = ReadRpkFile(path, &read);
        EXPECT_EQ(result, c.expected) << Log();
        EXPECT_EQ(read.records.size(), c.records);
        EXPECT_EQ(read.restart, c.restart);
        EXPECT_EQ(read.reconnect, c.reconnect);
        EXPECT_EQ(read.country, c.country);
        if (c.modelName != nullptr) {
            EXPECT_EQ(read.modelName, c.modelName);
        }
        // Each expected line only has to be present; other log lines may appear around it.
        for (const std::string& line : c.lines) EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
    }
}

// Two records with different header sizes, types and titles. Every header must be kept whole in
// read.records and in file order.
TEST_F(RpkReaderTest, RpkRecordsKeepTheirHeaders)
{
    HeaderFields second = Fields(0x0200, 60, 0x40);
    second.series = '5';
    second.model = '8';
    second.title = "DB";
    const std::string path =
        WriteBytes("two.rpk", Package("HX-5170K", Record(Fields(0x0100, 1000), Data(1000)) + Record(second, Data(60))));
    PackageRead read;
    // Both records must be read; otherwise the index checks below would go out of range, so ASSERT
    // stops here.
    ASSERT_EQ(ReadRpkFile(path, &read), -1);
    const std::vector<Tq3HeaderInfo>& records = read.records;
    ASSERT_EQ(records.size(), 2u);
    // headSize, checksum, the two last-write halves and the title "LABEL1" are the values Fields
    // fills in when only type and size are given.
    EXPECT_EQ(records[0].headSize, 0x80);
    EXPECT_EQ(records[0].type, 0x0100);
    EXPECT_EQ(records[0].dataSize, 1000u);
    EXPECT_EQ(records[0].checksum, 0x1234);
    EXPECT_EQ(records[0].lastWriteLow, 0x04030201u);
    EXPECT_EQ(records[0].lastWriteHigh, 0x08070605u);
    EXPECT_EQ(records[0].Title(), "LABEL1");
    EXPECT_EQ(records[1].headSize, 0x40);
    EXPECT_EQ(records[1].type, 0x0200);
    EXPECT_EQ(records[1].Title(), "DB");
    // Series and model come from the last header read.
    EXPECT_EQ(read.series, '5');
    EXPECT_EQ(read.model, '8');
}

// Checks what the reader does with the path and its output pointer before any package content
// matters. One good package is written under several names.
TEST_F(RpkReaderTest, RpkPathOutputsAndExtension)
{
    const std::string good = Package("HX-5170K", Record(Fields(0x0100, 4), Data(4)));
    PackageRead read;

    // An upper-case ".RPK" is accepted, so the extension check ignores case.
    EXPECT_EQ(ReadRpkFile(WriteBytes("UPPER.RPK", good), &read), -1);

    // ".rpk" in the middle of the name is not enough: the name must end in it. Such a name fails
    // with 106 and the logged code 6a.
    const std::string wrong = WriteBytes("good.rpk.bak", good);
    EXPECT_EQ(ReadRpkFile(wrong, &read), 106);
    EXPECT_TRUE(Logged("*ERR - Failed to verify the rpk extension (" + wrong + "). 6a")) << Log();

    // A missing file gives 109, and the log carries the open error's number 2.
    EXPECT_EQ(ReadRpkFile(RootPath() + "/none.rpk", &read), 109);
    EXPECT_TRUE(Logged("*ERR: Failed to open RPK file. 2")) << Log();

    // A folder opens but cannot be read.
    WriteBytes("dir.rpk/inner", "x");
    // A folder named dir.rpk passes the extension check and opens, but its read fails. Only a
    // non-success result is required here.
    EXPECT_NE(ReadRpkFile(RootPath() + "/files/dir.rpk", &read), -1);

    const std::string path = WriteBytes("ok.rpk", good);
    // An empty path and a null output both give 0 before the file is touched; the one log line
    // checked covers both.
    EXPECT_EQ(ReadRpkFile("", &read), 0);
    EXPECT_EQ(ReadRpkFile(path, nullptr), 0);
    EXPECT_TRUE(Logged("*ERR - The pointers are not initialized or the file path is empty."));
}

// ParseRpkRecords on its own, given the bytes that follow the first lead-in and the count of those
// bytes.
TEST_F(RpkReaderTest, RecordWalkOnItsOwn)
{
    PackageRead read;
    read.restart = 5;
    read.reconnect = 5;
    // Nothing after the lead-in: accepted, nothing found.
    const uint8_t none[1] = {0};
    // A length of 0 is a success with no records, even though the pointer is to a one-byte array.
    EXPECT_EQ(ParseRpkRecords(none, 0, &read), -1);
    EXPECT_TRUE(read.records.empty());
    // A null data pointer with a nonzero length, or a null output, gives 0.
    EXPECT_EQ(ParseRpkRecords(nullptr, 10, &read), 0);
    EXPECT_EQ(ParseRpkRecords(none, 0, nullptr), 0);
    EXPECT_TRUE(Logged("*ERR - One of the pointer is not initialized."));

    // A record whose own lead-in was taken by the caller, then one with its lead-in.
    const std::string bytes = Header(Fields(0x0100, 2)) + Le32(2) + Data(2) + Record(Fields(0x0200, 2), Data(2));
    // The first record starts with its header, because its lead-in is the one the caller already
    // consumed. The second carries its own lead-in, and both must be counted.
    EXPECT_EQ(ParseRpkRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &read), -1);
    EXPECT_EQ(read.records.size(), 2u);
}

} // namespace
