// The raw-data conversion through the conversion frame: the body is the source's
// bytes unchanged, the header names the database of a template section the source
// holds, and an unreadable source is an empty body reported as last error 4.
#include "FrameFixture.h"

#include "PackageBytes.h"
#include "ScopedEnv.h"
#include "Utf16.h"

#include "frame/ConversionFrame.h"

#include "converter/api/ConverterExports.h"

#include <algorithm>

namespace {

using namespace cnvtest;

using CnvBinTest = FrameFixture;

// Returns the 256 values 0 to 255 in order, one byte each.
Bytes AllByteValues()
{
    Bytes b;
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
}

TEST_F(CnvBinTest, RawDataBodyIsTheSourceUnchanged)
{
    struct Case {
        const char* name;
        Bytes source;
        Bytes body;
        Bytes checksum;
        Bytes size;
    };
    const Case cases[] = {
        {"odd length, padded", {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03, 0x00}, {0x06, 0x00}, {0x04, 0, 0, 0}},
        {"every byte value", AllByteValues(), AllByteValues(), {0x80, 0x7F}, {0x00, 0x01, 0, 0}},
        {"starts like UTF-16", {0xFF, 0xFE, 0x41, 0x00}, {0xFF, 0xFE, 0x41, 0x00}, {0x3E, 0x02}, {0x04, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(File("in.bin"), c.source);
        ASSERT_EQ(1, ConvertBinToTq3(WideFile("in.bin"), WideFile("out.tq3")));
        EXPECT_EQ(0, ConverterLastError());
        const Bytes tq3 = ReadBytes(File("out.tq3"));
        ASSERT_EQ(128 + c.body.size(), tq3.size());
        EXPECT_EQ(Bytes({0x90, 0x80, 0x37, 0x45, 0x30, 0x00, 0x00, 0x0B}), SliceExact(tq3, 0, 8));
        EXPECT_EQ(c.checksum, SliceExact(tq3, 14, 2));
        EXPECT_EQ(c.size, SliceExact(tq3, 16, 4));
        EXPECT_EQ(c.body, SliceExact(tq3, 128, c.body.size()));
        // A successful conversion posts no message.
        EXPECT_TRUE(sink_->messages.empty());
    }
}

TEST_F(CnvBinTest, RawDataHeaderNamesTheDatabaseOfItsTemplateSection)
{
    // The source read as a profile, however it is written: its bytes are read once,
    // for the body and the name together.
    const std::string section = "\r\n[Template]\r\nDatabaseFile=";
    // 3 MiB of 'A' pushes the section past one piece of the copy, so the name must still be found
    // after the first piece.
    const Bytes large(3 * 1024 * 1024, 0x41); // beyond one piece of the copy
    struct Case {
        const char* what;
        const char* locale;
        Bytes source;
        Bytes name;
    };
    const Case cases[] = {
        {"none", "en_US.UTF-8", Ascii("a,b\r\n[1]\r\n"), {}},
        {"ASCII", "en_US.UTF-8", Ascii("x" + section + "stock.csv\r\n"), Ascii("stock")},
        {"after a large block", "en_US.UTF-8", Concat({large, Ascii(section + "far.csv\r\n")}), Ascii("far")},
        {"UTF-8 name", "ja_JP.UTF-8", Ascii("x" + section + "\xE5\x9C\xA8.csv\r\n"), {0x8D, 0xDD}},
        {"CP932 name", "ja_JP.UTF-8", Ascii("x" + section + "\x8D\xDD.csv\r\n"), {0x8D, 0xDD}},
        {"UTF-16", "en_US.UTF-8", Utf16File(u"x\r\n[Template]\r\nDatabaseFile=u16.csv\r\n"), Ascii("u16")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv locale("LC_ALL", c.locale);
        // The second argument is '1' only for the ja_JP locale cases.
        ASSERT_EQ(1, QueryInfo(6, c.locale[0] == 'j' ? '1' : '0', 0));
        WriteBytes(File("in.bin"), c.source);
        ASSERT_EQ(1, ConvertBinToTq3(WideFile("in.bin"), WideFile("out.tq3")));
        const Bytes tq3 = ReadBytes(File("out.tq3"));
        ASSERT_GE(tq3.size(), 128u + c.source.size());
        // The name field is 16 bytes at offset 48, zero-padded. The ".csv" extension is dropped,
        // as with "stock.csv" giving "stock".
        Bytes name(16, 0);
        std::copy(c.name.begin(), c.name.end(), name.begin());
        EXPECT_EQ(Hex(name), Hex(SliceExact(tq3, 48, 16)));
        // EXPECT_TRUE compares without printing the two byte vectors on failure, which could be 3
        // MiB each.
        EXPECT_TRUE(c.source == SliceExact(tq3, 128, c.source.size()));
    }
}

TEST_F(CnvBinTest, UnreadableRawDataIsAnEmptyBodyAndLastErrorFour)
{
    WriteBytes(File("empty.bin"), {});
    for (const char* name : {"missing.bin", "empty.bin"}) {
        SCOPED_TRACE(name);
        // Clearing messages for each name makes the search below find only this case's message.
        sink_->messages.clear();
        EXPECT_EQ(0, ConvertBinToTq3(WideFile(name), WideFile("out.tq3")));
        EXPECT_EQ(4, ConverterLastError());
        const Bytes blank = BlankTq3Header();
        // Both a missing and an empty source leave only the blank header in the output and return
        // 0 with last error 4.
        EXPECT_EQ(blank, ReadBytes(File("out.tq3")));
        const std::u16string message = u"ファイル " + WideFile(name) + u" が開けません";
        EXPECT_NE(sink_->messages.end(), std::find(sink_->messages.begin(), sink_->messages.end(), message));
    }
}

} // namespace
