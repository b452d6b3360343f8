// Building the font file (createFontBinaryFile) and saving it beside the program
// (SaveBin): the bytes on disk, where the file lands and that nothing is left
// behind in the temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "FontsFixture.h"
#include "common/FileUtils.h"
#include "platform/TempFile.h"

namespace {

// Runs createFontBinaryFile and SaveBin on the fonts fixture, whose temporary folder is the test
// root's TMPDIR; the tests check that this folder is empty after every failure.
class FontFileBuildTest : public FontsTest {
protected:
    // The folder the program itself sits in; SaveBin must not leave its copy here (checked at
    // 171).
    std::string ProgramFolder() { return Root().Path() + "/program/"; }

    // createFontBinaryFile with every output, which it fills on success.
    ResultCode Build(const std::string& fontPath, int index, const std::string& name)
    {
        // Each output is reset to a sentinel before the call, so a test can tell an output the
        // call wrote from one it left alone: refusals must leave -7 and 0x7777 in place.
        builtPath = "";
        indexUsed = -7;
        checksum = 0x7777;
        return ops.createFontBinaryFile(&builtPath, fontPath, index, name, &indexUsed, &checksum);
    }

    std::string builtPath;
    // The same sentinels Build sets, so they already hold before the first call.
    int indexUsed = -7;
    int16_t checksum = 0x7777;
};

TEST_F(FontFileBuildTest, FontFileIsTheHeadAndTheFontUnchangedUnderTheBaseName)
{
    const std::string font = WriteFile("Sample.ttf", TinyFont());
    // -1 is the success result.
    ASSERT_EQ(Build(font, 7, "MyFont"), -1);

    // Its own folder in the temporary folder, closed to others, the font's base name.
    const std::string temp = Root().TempDir() + "/";
    // The built path must start with the temporary folder and hold exactly one '/' below it: one
    // folder of its own, then the file.
    ASSERT_EQ(builtPath.compare(0, temp.size(), temp), 0) << builtPath;
    const std::string inTemp = builtPath.substr(temp.size());
    EXPECT_EQ(std::count(inTemp.begin(), inTemp.end(), '/'), 1) << builtPath;
    // 11 is the length of "/Sample.bin": the .ttf extension gives way to .bin.
    EXPECT_EQ(builtPath.substr(builtPath.size() - 11), "/Sample.bin");
    struct stat folder {};
    ASSERT_EQ(stat(GetFileFolder(builtPath).c_str(), &folder), 0);
    // Masking with 0077 keeps the group and other permission bits; zero means only the owner can
    // reach the folder.
    EXPECT_EQ(folder.st_mode & 0077, 0u);

    // The file is the 45-byte head (index 7, the name, the font's byte sum and its size), followed
    // by the font bytes unchanged.
    EXPECT_EQ(Root().ReadFile(builtPath), FontFileBytes(7, "MyFont", kTinyFontSum, TinyFont()));
    EXPECT_EQ(indexUsed, 7);
    // checksum is a signed 16-bit output, so it is cast to unsigned before it is compared with the
    // sum.
    EXPECT_EQ(static_cast<uint16_t>(checksum), kTinyFontSum);
    EXPECT_TRUE(wire.events.empty()) << "a given index needs no printer";
    EXPECT_TRUE(Logged("Start - createFontBinaryFile."));
    EXPECT_TRUE(Logged("End - createFontBinaryFile (lResult = -1)"));
}

TEST_F(FontFileBuildTest, ContentShapesTheHead)
{
    // 300 bytes of 0xFF sum to 76500: the checksum keeps 0x2AD4. A name of 20
    // characters keeps its first 15. An empty font is the head alone.
    const struct {
        const char* file;
        std::string data;
        std::string name;
        uint16_t sum;
    } cases[] = {
        {"Wide.otf", std::string(300, '\xFF'), "ABCDEFGHIJKLMNOPQRST", 0x2AD4},
        {"Empty.ttf", "", "", 0},
        {"Caps.OTF", "AB", "x", 0x0083},
    };
    // Worked case: "AB" sums to 65 + 66 = 131 = 0x0083; the upper-case extension .OTF is accepted
    // like .otf.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(Build(WriteFile(c.file, c.data), 200, c.name), -1);
        const std::string bytes = Root().ReadFile(builtPath);
        EXPECT_EQ(bytes, FontFileBytes(200, c.name, c.sum, c.data));
        // 45 is the head's size, so an empty font gives a file of exactly 45 bytes.
        EXPECT_EQ(bytes.size(), 45 + c.data.size());
        EXPECT_EQ(static_cast<uint16_t>(checksum), c.sum);
    }
}

TEST_F(FontFileBuildTest, RefusedFontsLeaveNothingBehind)
{
    const std::string good = WriteFile("Good.ttf", TinyFont());
    // A folder and a symlink to /dev/null both carry a font extension, so they pass the extension
    // check and fail only when opened (109).
    const std::string folderNamedLikeAFont = FilesFolder() + "Folder.ttf";
    harness::MakeDirectories(folderNamedLikeAFont);
    const std::string deviceNamedLikeAFont = FilesFolder() + "Null.ttf";
    ASSERT_EQ(symlink("/dev/null", deviceNamedLikeAFont.c_str()), 0);
    const struct {
        const char* what;
        std::string path;
        std::string name;
        ResultCode result;
        const char* line;
    } cases[] = {
        {"missing", FilesFolder() + "None.ttf", "a", 108, nullptr},
        {"collection", WriteFile("Many.ttc", TinyFont()), "a", 106, nullptr},
        {"no extension", WriteFile("Plain", TinyFont()), "a", 106, nullptr},
        {"a folder", folderNamedLikeAFont, "a", 109, "*ERR - Failed to open the file."},
        {"a device", deviceNamedLikeAFont, "a", 109, "*ERR - Failed to open the file."},
        {"question mark", good, "a?b", 205, "*ERR - Font name contain invalid character."},
        {"tab", good, "a\tb", 205, "*ERR - Font name contain invalid character."},
        {"UTF-8", good, "caf\xC3\xA9", 205, "*ERR - Font name contain invalid character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // fonts.clears counts clears of the status cache; every refusal must clear it at least
        // once.
        const int clearsBefore = fonts.clears;
        EXPECT_EQ(Build(c.path, 1, c.name), c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << Log();
        }
        // The outputs still hold Build's sentinels, so nothing was written on failure.
        EXPECT_EQ(indexUsed, -7);
        EXPECT_EQ(checksum, 0x7777);
        EXPECT_TRUE(TempEntries().empty());
        EXPECT_GT(fonts.clears, clearsBefore);
        EXPECT_TRUE(Logged("End - createFontBinaryFile (lResult = " + std::to_string(c.result) + ")"));
    }
    // The collection's log line ends with its result, 106, in hex (6a).
    EXPECT_TRUE(Logged("*ERR - Failed to verify the FONT extension (" + FilesFolder() + "Many.ttc). 6a"));
}

TEST_F(FontFileBuildTest, NoIndexTakesTheFirstOneThePrinterHasFree)
{
    const std::string font = WriteFile("Sample.ttf", TinyFont());
    std::vector<UserFontEntry> full;
    // 256 entries take every index from 0 to 255, so no index is free and Build answers 205.
    for (int i = 0; i < 256; ++i) full.push_back(FontEntry(static_cast<uint8_t>(i), "F"));
    const struct {
        const char* what;
        std::vector<UserFontEntry> printer;
        ResultCode result;
        int index;
    } cases[] = {
        {"0 1 2", FontsAt({0, 1, 2}), -1, 3},
        {"1 2", FontsAt({1, 2}), -1, 0},
        {"2 0 as the printer lists them", FontsAt({2, 0}), -1, 1},
        {"none", {}, -1, 0},
        {"full", full, 205, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake answers QueryFontList with this single list; the events are cleared so each
        // case's query is seen on its own.
        fonts.lists = {c.printer};
        wire.events.clear();
        EXPECT_EQ(Build(font, -1, "N"), c.result);
        // For the full list, indexUsed keeps the -7 sentinel.
        EXPECT_EQ(indexUsed, c.index);
        EXPECT_TRUE(wire.Has("status.QueryFontList"));
        if (c.result == -1) {
            EXPECT_EQ(Root().ReadFile(builtPath),
                      FontFileBytes(static_cast<uint8_t>(c.index), "N", kTinyFontSum, TinyFont()));
            // Removing the built folder keeps the temporary folder empty for the check at 159.
            platform::RemoveTree(GetFileFolder(builtPath));
        }
    }
    EXPECT_TRUE(Logged("*ERR - Font list size >= 256."));

    // The printer's list cannot be read: that is the result, and nothing is built.
    fonts.listResult = 300;
    EXPECT_EQ(Build(font, -1, "N"), 300);
    EXPECT_TRUE(TempEntries().empty());
}

TEST_F(FontFileBuildTest, SaveBinPutsTheFontFileInTheWorkingFolderWithoutAPrinter)
{
    // Only the console is set, with no data, firmware or status port, so SaveBin must work without
    // a printer.
    ops.SetPortInstances(nullptr, nullptr, nullptr, nullptr, &console);
    const std::string font = WriteFile("Sample.ttf", TinyFont());
    // An older Sample.bin is already in the working folder; SaveBin overwrites it.
    Root().WriteFile(WorkingFolder() + "Sample.bin", "an older font file");

    EXPECT_EQ(ops.SaveBin(font, 12, "Mine"), -1);
    EXPECT_EQ(Root().ReadFile(WorkingFolder() + "Sample.bin"), FontFileBytes(12, "Mine", kTinyFontSum, TinyFont()));
    EXPECT_EQ(ops.SavedFilePath(), WorkingFolder() + "Sample.bin");
    EXPECT_FALSE(Root().Exists(ProgramFolder() + "Sample.bin"));
    EXPECT_TRUE(TempEntries().empty());
    EXPECT_TRUE(Logged("Start - SaveBin."));
    EXPECT_TRUE(Logged("End - SaveBin (lResult = -1)"));
    EXPECT_TRUE(wire.events.empty());
}

TEST_F(FontFileBuildTest, SaveBinFailuresLeaveNoTemporaryFile)
{
    const std::string font = WriteFile("Sample.ttf", TinyFont());
    // 256 is above the 0 to 255 range, so SaveBin returns 118 and writes nothing.
    EXPECT_EQ(ops.SaveBin(font, 256, "Mine"), 118);
    EXPECT_TRUE(Logged("*ERR - The font index 256 >255 or <0."));
    EXPECT_FALSE(Root().Exists(WorkingFolder() + "Sample.bin"));
    EXPECT_TRUE(ops.SavedFilePath().empty());

    // A missing font gives 108 and a '|' in the name gives 205, the same results as
    // createFontBinaryFile.
    EXPECT_EQ(ops.SaveBin(FilesFolder() + "Other.ttf", 0, "Mine"), 108);
    EXPECT_EQ(ops.SaveBin(font, 0, "a|b"), 205);

    // A folder in the way of the copy: the copy fails (0) and the font file built
    // for it is gone too.
    harness::MakeDirectories(WorkingFolder() + "Sample.bin/inside");
    // The failed copy is reported as 0, not as one of the coded errors.
    EXPECT_EQ(ops.SaveBin(font, 0, "Mine"), 0);
    EXPECT_TRUE(ops.SavedFilePath().empty());
    EXPECT_TRUE(Logged("End - SaveBin (lResult = 0)"));
    EXPECT_TRUE(TempEntries().empty());
    EXPECT_TRUE(wire.events.empty());
}

} // namespace
