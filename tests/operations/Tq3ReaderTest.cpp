// The template-file reader on crafted files. Every file is built here by hand, byte by byte, from
// the file layout; each case must give its result without reading past the bytes
// present (the suite also runs under ASan).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CraftedPackages.h"
#include "OperationsFixture.h"
#include "operations/Tq3Reader.h"

namespace {

using namespace crafted;
using Tq3ReaderTest = OperationsTest;

struct Tq3Case {
    const char* name;
    std::string bytes;
    ResultCode expected;
    int restart;
    int reconnect;
    char country;
    const char* line;
};

TEST_F(Tq3ReaderTest, Tq3FilesCrafted)
{
    const std::string h128 = Header(Fields(0x0100, 4));
    const std::vector<Tq3Case> cases = {
        {"63 bytes", h128.substr(0, 63), 110, 9, 9, 'X', "*ERR - Invalid TQ3 header.size:63, data:90"},
        {"second byte 0x41", "\x90\x41" + h128.substr(2), 110, 9, 9, 'X',
         "*ERR - Invalid TQ3 header.headMark:144, headSize:65"},
        {"head mark 0x91", "\x91" + h128.substr(1), 110, 9, 9, 'X',
         "*ERR - Invalid TQ3 header.headMark:145, headSize:128"},
        {"64-byte header alone", Header(Fields(0x0100, 0, 0x40)), -1, 9, 9, 'X', nullptr},
        {"128-byte header announced, 64 bytes there", h128.substr(0, 64), -1, 9, 9, 'X', nullptr},
        {"restart record that waits for the printer", Header(Fields(0x0600, 4, 0x80, '3', 0)) + Data(4), -1, 1, 1, '3',
         nullptr},
        {"restart record without country", Header(Fields(0x0601, 4, 0x80, '3', 1)) + Data(4), -1, 1, 0, 'X', nullptr},
        {"0x0680 in the 64-byte form", Header(Fields(0x0680, 4, 0x40, '5', 1)) + Data(4), -1, 1, 0, '5', nullptr},
        {"empty file", "", 110, 9, 9, 'X', "*ERR - Invalid TQ3 header.size:0, data:0"},
    };
    for (const Tq3Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        const std::string path = WriteBytes("case.tq3", c.bytes);
        PackageRead read;
        read.restart = 9; // kept unless a restart record says otherwise
        read.reconnect = 9;
        read.country = 'X';
        EXPECT_EQ(ReadTq3FileHeader(path, &read), c.expected);
        EXPECT_EQ(read.records.size(), c.expected == -1 ? 1u : 0u);
        EXPECT_EQ(read.restart, c.restart);
        EXPECT_EQ(read.reconnect, c.reconnect);
        EXPECT_EQ(read.country, c.country);
        if (c.expected == -1) {
            EXPECT_EQ(read.series, '7');
            EXPECT_EQ(read.model, 'E');
        }
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << Log();
        }
    }
}

TEST_F(Tq3ReaderTest, Tq3ReadsOnlyTheFirstHeader)
{
    // Two templates in one file, the first in the 64-byte form: one record, made
    // from the 128 bytes at the start of the file.
    const std::string first = Header(Fields(0x0100, 64, 0x40)) + std::string(64, '\x11');
    const std::string path = WriteBytes("two.tq3", first + Header(Fields(0x0600, 4, 0x80, '2', 0)) + Data(4));
    PackageRead read;
    read.country = 'X';
    ASSERT_EQ(ReadTq3FileHeader(path, &read), -1);
    const std::vector<Tq3HeaderInfo>& records = read.records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, 0x0100);
    EXPECT_EQ(std::memcmp(records[0].raw128, first.data(), 128), 0);
    EXPECT_EQ(read.restart, 0);
    EXPECT_EQ(read.country, 'X');

    EXPECT_EQ(ReadTq3FileHeader("", &read), 110);
    EXPECT_TRUE(Logged("*ERR - Invalid TQ3 header.size:0, data:0"));
    EXPECT_EQ(ReadTq3FileHeader(RootPath() + "/none.tq3", &read), 110);
    EXPECT_EQ(ReadTq3FileHeader(path, nullptr), 0);
    EXPECT_EQ(records.size(), 1u);
}

} // namespace
