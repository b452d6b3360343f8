// Stamping a freshly converted template file with the printer's codes: which
// header bytes change, which stay, and the files it refuses untouched.
#include <gtest/gtest.h>

#include <string>

#include "SaveFixture.h"
#include "operations/ConversionFlows.h"

namespace {

class UpdateTq3HeaderTest : public SaveTest {};

// A fixed file time makes the stamped time bytes the same on every run. The expected result
// compares them with kSourceTimeBytes.
const platform::FileTime kTime{0xC66D0000u, 0x01DA1747u};

// A header as a converter leaves it, with a value in every field the stamp touches.
std::string ConvertedHeader(uint8_t headSize)
{
    // Every field the stamp touches starts non-zero, and the bytes past 64 are filled with 0x5A. A
    // field that is cleared or kept therefore shows up in the comparison.
    std::string h(headSize, '\0');
    h[0] = '\x90';
    h[1] = static_cast<char>(headSize);
    h[2] = 'F';
    h[3] = 'K';
    h[4] = '3';
    h[5] = '\x07';
    h.replace(6, 8, "\x00\x0B\x01\x02\x03\x04\x05\x06", 8);
    h.replace(14, 6, "\xAD\xDE\x99\x00\x00\x00", 6);
    h.replace(20, 12, std::string(8, '\x11') + "\x21\x22\x23\x24");
    h.replace(32, 5, "TITLE");
    h.replace(48, 16, "DBNAME-OF-SIXTN!");
    for (size_t i = 64; i < headSize; ++i) h[i] = '\x5A';
    return h;
}

// The stamp writes series and model into bytes 2-3 and 00 02 into bytes 6-7. It clears bytes 12-13
// and 48-63. It writes the body's byte sum, truncated to 16 bits and little-endian, into 14-15,
// the body size into 16-19, and the time into 20-27. The title and bytes 28-31 stay. Example sum:
// 1 + 2 + 3 + 255 = 261 = 0x0105, written 05 01. 300 × 255 = 76500 = 0x12AD4 is cut to 0x2AD4. The
// body starts right after the header size byte's value, 64 or 128.
TEST_F(UpdateTq3HeaderTest, StampsTheCodesTypeSumSizeAndTimeAndKeepsTheRest)
{
    const struct {
        uint8_t headSize;
        std::string body;
        std::string sum;  // bytes 14-15
        std::string size; // bytes 16-19
    } cases[] = {
        {0x80, std::string("\x01\x02\x03\xFF", 4), std::string("\x05\x01", 2), std::string("\x04\x00\x00\x00", 4)},
        // 300 bytes of 0xFF: 76500 wraps to 0x2AD4.
        {0x80, std::string(300, '\xFF'), std::string("\xD4\x2A", 2), std::string("\x2C\x01\x00\x00", 4)},
        // The 64-byte form: the body starts at 64.
        {0x40, std::string("\x10\x20", 2), std::string("\x30\x00", 2), std::string("\x02\x00\x00\x00", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.size());
        const std::string before = ConvertedHeader(c.headSize) + c.body;
        const std::string path = WriteFile("converted.tq3", before);
        ASSERT_TRUE(UpdateTq3Header(path, '7', 'E', kTime));

        std::string expected = before;
        expected[2] = '7';
        expected[3] = 'E';
        expected.replace(6, 2, std::string("\x00\x02", 2));
        expected.replace(12, 2, std::string(2, '\0'));
        expected.replace(14, 2, c.sum);
        expected.replace(16, 4, c.size);
        expected.replace(20, 8, kSourceTimeBytes);
        expected.replace(48, 16, std::string(16, '\0'));
        EXPECT_EQ(ReadBack(path), expected);
    }
}

// A file shorter than 64 bytes, a first byte other than 0x90, a size byte of 0x60, or a file
// shorter than the header it announces is refused. The log shows either the file size or the first
// two bytes in hex, and the file stays byte for byte as it was.
TEST_F(UpdateTq3HeaderTest, RefusesWhatIsNoWholeTemplateFileAndLeavesItAlone)
{
    std::string wrongMark = ConvertedHeader(0x80) + "ab";
    wrongMark[0] = '\x91';
    std::string wrongSize = ConvertedHeader(0x80) + "ab";
    wrongSize[1] = '\x60';
    const struct {
        const char* what;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"63 bytes", ConvertedHeader(0x80).substr(0, 63), "*ERR: TQ3 file size is not enough. File = 63"},
        {"mark 0x91", wrongMark, "*ERR: Invalid tq3 header, 91 0"},
        {"size 0x60", wrongSize, "*ERR: Invalid tq3 header, 90 60"},
        // Room for the 64-byte form, not for the 128 bytes it announces.
        {"100 bytes of a 128-byte header", ConvertedHeader(0x80).substr(0, 100),
         "*ERR: TQ3 file size is not enough. File = 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        const std::string path = WriteFile("bad.tq3", c.bytes);
        EXPECT_FALSE(UpdateTq3Header(path, '7', 'E', kTime));
        EXPECT_TRUE(Logged(c.line)) << Log();
        EXPECT_EQ(ReadBack(path), c.bytes);
    }

    // A missing file is reported as size 0 and is not created by the failed stamp.
    EXPECT_FALSE(UpdateTq3Header(FilesFolder() + "missing.tq3", '7', 'E', kTime));
    EXPECT_TRUE(Logged("*ERR: TQ3 file size is not enough. File = 0"));
    EXPECT_FALSE(std::filesystem::exists(FilesFolder() + "missing.tq3"));
}

} // namespace
