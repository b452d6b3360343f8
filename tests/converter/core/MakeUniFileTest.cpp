// CMakeUniFile: when a UTF-16 copy is made, what it holds, where it lives, and
// that it is gone afterwards.
#include "core/MakeUniFile.h"

#include "core/ConverterError.h"
#include "Bytes.h"
#include "Files.h"
#include "MessageCatcher.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "Utf16.h"

#include <gtest/gtest.h>

namespace {

using cnvtest::Bytes;

using cnvtest::FolderEntries;

// Points TMPDIR at a tmp folder of its own inside the scratch folder, so the tests can check that
// copies go there and that nothing is left behind.
class MakeUniFileTest : public testing::Test {
protected:
    // Members initialize in declaration order: scratch exists before tmp is built from it, and tmp
    // exists before tmpEnv takes its c_str. The folder itself is created in the body.
    MakeUniFileTest() : tmp(scratch.File("tmp")), tmpEnv("TMPDIR", tmp.c_str()) { platform::CreateFolders(tmp); }

    cnvtest::TempFolder scratch{"cnvtext-"};
    std::string tmp;
    cnvtest::ScopedEnv tmpEnv;
    cnvtest::MessageCatcher messages;
};

TEST_F(MakeUniFileTest, AnAnsiSourceGetsACopyThatIsGoneAfterwards)
{
    struct CopyCase {
        const char* locale;
        Bytes source;
        Bytes copy;
    };
    // The locale decides how bytes that are not UTF-8 become UTF-16. Each copy starts with the FF
    // FE mark and keeps its line breaks as they were.
    const CopyCase cases[] = {
        {"de_DE.UTF-8", {'A', 0xE9, 0x81, '\r', '\n'}, {0xFF, 0xFE, 'A', 0, 0xE9, 0, 0x81, 0, '\r', 0, '\n', 0}},
        {"ja_JP.UTF-8", {0x82, 0xA0, 'x'}, {0xFF, 0xFE, 0x42, 0x30, 'x', 0}},
        {"ru_RU.UTF-8", {0xC0, 0xE0, 0x98}, {0xFF, 0xFE, 0x10, 0x04, 0x30, 0x04, 0x98, 0x00}},
        // UTF-8, told by its mark (dropped) or by being well-formed, whatever the system.
        {"de_DE.UTF-8", {0xEF, 0xBB, 0xBF, 'A', 0xC3, 0xA9}, {0xFF, 0xFE, 'A', 0, 0xE9, 0}},
        {"ja_JP.UTF-8", {0xE6, 0xBC, 0xA2, 'x'}, {0xFF, 0xFE, 0x22, 0x6F, 'x', 0}},
    };
    for (const auto& c : cases) {
        cnvtest::ScopedLocale locale(c.locale);
        cnvtest::WriteBytes(scratch.File("label.lyf"), c.source);
        std::string copyPath;
        {
            // The copy lives only as long as this object, and the inner scope ends it before the
            // checks below.
            CMakeUniFile copy(scratch.WideFile("label.lyf"));
            EXPECT_FALSE(copy.IsUnicodeSource());
            EXPECT_TRUE(copy.IsCopyMade());
            copyPath = cnvtest::Utf8(copy.GetPath());
            // rfind with position 0 can only match at the start, so this checks that the path
            // begins with tmp and a slash.
            EXPECT_EQ(copyPath.rfind(tmp + "/", 0), 0u) << copyPath;
            // The copy's name is the source's name with .tmp appended.
            EXPECT_EQ(copyPath.substr(copyPath.rfind('/') + 1), "label.lyf.tmp");
            EXPECT_EQ(cnvtest::TryReadBytes(copyPath), c.copy) << c.locale;
        }
        EXPECT_FALSE(cnvtest::PathExists(copyPath));
        EXPECT_TRUE(FolderEntries(tmp).empty()) << "the copy's folder stays behind";
        EXPECT_EQ(cnvtest::TryReadBytes(scratch.File("label.lyf")), c.source) << "the source changed";
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MakeUniFileTest, AUtf16SourceIsReadInPlace)
{
    // Both byte orders of the mark count as UTF-16, so no copy is made and the source path is used
    // as it is.
    for (const Bytes& source : {Bytes{0xFF, 0xFE, 'A', 0}, Bytes{0xFE, 0xFF, 0, 'A'}}) {
        cnvtest::WriteBytes(scratch.File("in.lyf"), source);
        {
            CMakeUniFile copy(scratch.WideFile("in.lyf"));
            EXPECT_TRUE(copy.IsUnicodeSource());
            EXPECT_FALSE(copy.IsCopyMade());
            EXPECT_EQ(copy.GetPath(), scratch.WideFile("in.lyf"));
            EXPECT_TRUE(FolderEntries(tmp).empty());
        }
        EXPECT_EQ(cnvtest::TryReadBytes(scratch.File("in.lyf")), source);
    }
}

TEST_F(MakeUniFileTest, ShortOrUnreadableSourcesGiveNoPath)
{
    struct ShortCase {
        const char* name;
        std::optional<Bytes> content; // none: the file does not exist
        size_t messages;
    };
    // Files shorter than three bytes give no path. An empty or missing file also shows one
    // message, while two-byte files show none.
    const ShortCase cases[] = {
        {"two.lyf", Bytes{0xFF, 0xFE}, 0},
        {"ab.lyf", Bytes{'a', 'b'}, 0},
        {"empty.lyf", Bytes{}, 1},
        {"missing.lyf", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        messages.messages.clear();
        if (c.content) cnvtest::WriteBytes(scratch.File(c.name), *c.content);
        CMakeUniFile copy(scratch.WideFile(c.name));
        EXPECT_TRUE(copy.GetPath().empty()) << c.name;
        EXPECT_FALSE(copy.IsCopyMade()) << c.name;
        EXPECT_FALSE(copy.IsUnicodeSource()) << c.name;
        EXPECT_TRUE(FolderEntries(tmp).empty()) << c.name;
        EXPECT_EQ(messages.messages.size(), c.messages) << c.name;
    }
}

TEST_F(MakeUniFileTest, TwoCopiesOfOneSourceNeverShareAFile)
{
    cnvtest::WriteText(scratch.File("same.csv"), "a,b\r\n");
    CMakeUniFile first(scratch.WideFile("same.csv"));
    CMakeUniFile second(scratch.WideFile("same.csv"));
    // Each copy gets its own file, so destroying one cannot remove the other's.
    EXPECT_NE(first.GetPath(), second.GetPath());
    EXPECT_EQ(cnvtest::TryReadBytes(cnvtest::Utf8(first.GetPath())),
              cnvtest::TryReadBytes(cnvtest::Utf8(second.GetPath())));
}

TEST_F(MakeUniFileTest, ACopyThatCannotBeMadeRaisesAFileError)
{
    cnvtest::WriteText(scratch.File("label.lyf"), "[Template]\n");
    // TMPDIR now names a folder that does not exist, so the copy cannot be written and the
    // constructor throws.
    cnvtest::ScopedEnv noTmp("TMPDIR", scratch.File("no/such/folder").c_str());
    EXPECT_THROW(CMakeUniFile copy(scratch.WideFile("label.lyf")), FileError);
}

} // namespace
