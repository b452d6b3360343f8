// The template-file reader on crafted files. Every file is built here by hand, byte by byte, from
// the file layout; each case must give its result without reading past the bytes
// present (the suite also runs under ASan).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CraftedPackages.h"
#include "OperationsFixture.h"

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
        status.clears = 0;
        const std::string path = WriteBytes("case.tq3", c.bytes);
        std::vector<Tq3HeaderInfo> records;
        int restart = 9, reconnect = 9; // kept unless a restart record says otherwise
        char series = 0, model = 0, country = 'X';
        EXPECT_EQ(ops.ReadTq3FileHeader(path, &records, &restart, &reconnect, &series, &model, &country), c.expected);
        EXPECT_EQ(records.size(), c.expected == -1 ? 1u : 0u);
        EXPECT_EQ(restart, c.restart);
        EXPECT_EQ(reconnect, c.reconnect);
        EXPECT_EQ(country, c.country);
        if (c.expected == -1) {
            EXPECT_EQ(series, '7');
            EXPECT_EQ(model, 'E');
        }
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << Log();
        }
        EXPECT_EQ(status.clears > 0, c.expected != -1);
    }
}

TEST_F(Tq3ReaderTest, Tq3ReadsOnlyTheFirstHeader)
{
    // Two templates in one file, the first in the 64-byte form: one record, made
    // from the 128 bytes at the start of the file.
    const std::string first = Header(Fields(0x0100, 64, 0x40)) + std::string(64, '\x11');
    const std::string path = WriteBytes("two.tq3", first + Header(Fields(0x0600, 4, 0x80, '2', 0)) + Data(4));
    std::vector<Tq3HeaderInfo> records;
    int restart = 0, reconnect = 0;
    char country = 'X';
    // Series and model outputs are optional.
    ASSERT_EQ(ops.ReadTq3FileHeader(path, &records, &restart, &reconnect, nullptr, nullptr, &country), -1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, 0x0100);
    EXPECT_EQ(std::memcmp(records[0].raw128, first.data(), 128), 0);
    EXPECT_EQ(restart, 0);
    EXPECT_EQ(country, 'X');

    EXPECT_EQ(ops.ReadTq3FileHeader("", &records, &restart, &reconnect, nullptr, nullptr, &country), 110);
    EXPECT_TRUE(Logged("*ERR - Invalid TQ3 header.size:0, data:0"));
    EXPECT_EQ(
        ops.ReadTq3FileHeader(RootPath() + "/none.tq3", &records, &restart, &reconnect, nullptr, nullptr, &country),
        110);
    EXPECT_EQ(ops.ReadTq3FileHeader(path, nullptr, &restart, &reconnect, nullptr, nullptr, &country), 0);
    EXPECT_EQ(records.size(), 1u);
}

} // namespace
