// The converter's file class: gathered writes must read back exactly as if each had
// gone to disk at once, and paths are taken as UTF-8 only when they are valid.
#include "Bytes.h"
#include "Files.h"
#include "TempFolder.h"

#include "core/ConverterError.h"
#include "core/ConverterFile.h"

namespace {

using namespace cnvtest;

class ConverterFileTest : public TempFolderTest {};

// The file is opened for reading and writing, so length, seeks and reads must all account for
// bytes written earlier in the same session, before Close.
TEST_F(ConverterFileTest, PendingWritesAreSeenByReadsSeeksAndLength)
{
    ConverterFile file(WideFile("f.bin"), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
    file.WriteDwordValue(0);                                  // placeholder at 0
    // A dword takes bytes 0 to 3 and each word two more, so after the words 1, 2 and 3 the end
    // sits at offset 10.
    for (uint16_t i = 1; i <= 3; ++i) file.WriteWordValue(i); // 4..9
    EXPECT_EQ(10u, file.GetLength());
    file.Seek(0, ConverterFile::begin);
    // This goes back over bytes already written, and the value lands little-endian, as 0D F0 FE CA
    // in the expected file.
    file.WriteDwordValue(0xCAFEF00D); // fill the placeholder
    // Two back from the end at 10 is offset 8, where the third word, 3, begins.
    file.Seek(-2, ConverterFile::end);
    uint8_t last[2] = {};
    EXPECT_EQ(2u, file.Read(last, 2));
    EXPECT_EQ(Bytes({3, 0}), Bytes(last, last + 2));
    // After the last read the position is 10, the end, so a further read yields zero bytes rather
    // than failing.
    EXPECT_EQ(0u, file.Read(last, 2));    // at the end
    // From 10 the position moves to 14, so the byte written there makes the file 15 long, with
    // offsets 10 to 13 zero.
    file.Seek(4, ConverterFile::current); // beyond the end: a gap of zeros
    file.WriteByteValue(0x55);
    file.Close();
    EXPECT_EQ(Bytes({0x0D, 0xF0, 0xFE, 0xCA, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0x55}), ReadBytes(File("f.bin")));
}

TEST_F(ConverterFileTest, LargeWritesArriveWhole)
{
    Bytes data(200000);
    // The pattern mixes in the high byte so that a chunk landing at the wrong offset would not
    // match: index 256 gives 256 ^ 1 = 257, stored as 0x01.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i ^ (i >> 8));
    {
        ConverterFile file(WideFile("big.bin"), ConverterFile::modeCreate | ConverterFile::modeWrite);
        // Two hundred writes of 1000 bytes each, with no flush by hand.
        for (size_t i = 0; i < data.size(); i += 1000) file.Write(data.data() + i, 1000);
    } // the destructor flushes and closes
    EXPECT_EQ(data, ReadBytes(File("big.bin")));
}

TEST_F(ConverterFileTest, FailuresRaiseFileErrorsWithTheirCause)
{
    struct Case {
        const char* what;
        std::string path;
        unsigned flags;
        FileError::Cause cause;
    };
    const Case cases[] = {
        {"missing file", File("none.bin"), ConverterFile::modeRead, FileError::fileNotFound},
        {"missing folder", File("none/x.bin"), ConverterFile::modeCreate | ConverterFile::modeWrite,
         FileError::fileNotFound},
        {"a folder", Folder(), ConverterFile::modeRead, FileError::invalidFile},
    };
    // Each failed open must raise FileError carrying both the cause and the exact wide path it was
    // given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ConverterFile file(Wide(c.path), c.flags);
            // Reaching this line means the constructor did not throw.
            ADD_FAILURE() << "opened";
        } catch (const FileError& e) {
            EXPECT_EQ(c.cause, e.GetCause());
            EXPECT_EQ(Wide(c.path), e.GetPath());
        }
    }
    ConverterFile file(WideFile("s.bin"), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
    // Seeking to before offset 0 is an error, not a clamp.
    EXPECT_THROW(file.Seek(-1, ConverterFile::begin), FileError);
    // A default-built file has nothing open, so a write on it must throw.
    ConverterFile closed;
    EXPECT_THROW(closed.WriteByteValue(1), FileError);
    EXPECT_THROW(ConverterFile::Remove(WideFile("none.bin")), FileError);
}

TEST_F(ConverterFileTest, Utf8PathsAreDecodedStrictly)
{
    struct Case {
        std::string utf8;
        bool valid;
        std::u16string wide;
    };
    const Case cases[] = {
        {"plain/a.tq3", true, u"plain/a.tq3"},
        {"\xC3\xA9", true, u"\u00E9"},
        {"\xE2\x82\xAC", true, u"\u20AC"},
        {"\xF0\x9F\x98\x80", true, u"\U0001F600"},
        {"\xC3\x28", false, u""},         // continuation byte missing
        {"\xC0\x80", false, u""},         // overlong NUL
        {"\xE0\x80\xAF", false, u""},     // overlong '/'
        {"\xED\xA0\x80", false, u""},     // a surrogate
        {"\xF4\x90\x80\x80", false, u""}, // above U+10FFFF
        {"\xE2\x82", false, u""},         // cut short
        {"\x80", false, u""},             // lone continuation byte
    };
    for (const Case& c : cases) {
        std::u16string wide;
        // The bool gives validity, and for the four valid cases the wide result must match, with
        // the emoji as a surrogate pair.
        EXPECT_EQ(c.valid, ConverterFile::WideFromUtf8(c.utf8, wide)) << c.utf8;
        if (c.valid) {
            EXPECT_EQ(c.wide, wide);
            // Encoding back must give the exact input bytes, so nothing is lost by decoding.
            EXPECT_EQ(c.utf8, ConverterFile::NativePath(wide));
        }
    }
    // A high surrogate with nothing after it has no UTF-8 form, so NativePath throws.
    EXPECT_THROW(ConverterFile::NativePath(std::u16string(u"a") + char16_t(0xD800)), FileError);
    // The explicit length 3 keeps the NUL inside the string, and a path with an embedded NUL is
    // refused.
    EXPECT_THROW(ConverterFile::NativePath(std::u16string(u"a\0b", 3)), FileError);
    // Slash and backslash both count as separators, and the name is what follows the last of
    // either.
    EXPECT_EQ(u"name.ext", ConverterFile::FileNameOf(u"C:\\dir/sub\\name.ext"));
}

} // namespace
