// The package the program writes itself from a template file: the model name from
// the device name, the padding, a source that already carries the lead-in, the
// 64-byte header, and the files it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SaveFixture.h"
#include "operations/PackageWriter.h"

namespace {

// Adds nothing to SaveTest; WriteFile, FilesFolder, ReadBack, ClearLog, Logged and Log used below
// all come through it.
class PackageWriterTest : public SaveTest {};

TEST_F(PackageWriterTest, NamesTheModelAfterTheFirstSpaceAndPadsToAnEvenOffset)
{
    HeaderSpec h;
    h.dataSize = 6;
    const std::string tq3 = Tq3File(h);
    const std::string body("\x01\x02\x03\x04\x05\x06", 6);
    const struct {
        const char* device;
        const char* name;
        // The name's length alone sets this count: the 8-character "HX-5170K" is followed by two
        // zero bytes, the 7-character "HX-517K" by only one.
        size_t zeros; // the terminator and the pad
    } cases[] = {
        {"Tarvell HX-5170K", "HX-5170K", 2}, // 42 + 8 is even
        {"Tarvell HX-517K", "HX-517K", 1},   // 42 + 7 is odd
        {"HX-5170K", "HX-5170K", 2},         // no space: the whole name
        {"Tarvell WN 614", "WN 614", 2},     // only the first space counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const std::string source = WriteFile("label.tq3", tq3);
        const std::string package = FilesFolder() + "label.rpk";
        // Removed before each call because the writer refuses a package path that already exists,
        // as the next test shows.
        std::filesystem::remove(package);
        // Cleared so that the Logged checks below match only this iteration's lines.
        ClearLog();
        ASSERT_EQ(TQ3_to_RPK(source, package, c.device), kResultSuccess);
        // After the header comes the body size as four little-endian bytes, 6 giving 06 00 00 00,
        // then the body exactly as given.
        EXPECT_EQ(ReadBack(package), kPreamble + c.name + std::string(c.zeros, '\0') + kLeadIn + Header(h) +
                                         std::string("\x06\x00\x00\x00", 4) + body);
        EXPECT_TRUE(Logged(std::string("Converted DeviceName is ") + c.name + "."));
        // The exit line reports the success result as -1.
        EXPECT_TRUE(Logged("Exit - TQ3_to_RPK (Manually add header) (lResult = -1)"));
    }
}

TEST_F(PackageWriterTest, ThePackageIsMadeNewNeverThroughWhatHasItsName)
{
    HeaderSpec h;
    h.dataSize = 2;
    const std::string source = WriteFile("label.tq3", Tq3File(h));
    const std::string victim = WriteFile("victim.txt", "keep me");
    const std::string package = FilesFolder() + "label.rpk";
    // Each pass puts something under the package name first, either a link to the victim file or a
    // plain file, and expects the open to fail without writing through it.
    for (const char* what : {"a link", "a file"}) {
        SCOPED_TRACE(what);
        std::filesystem::remove(package);
        if (std::string(what) == "a link") {
            std::filesystem::create_symlink(victim, package);
        } else {
            WriteFile("label.rpk", "older");
        }
        EXPECT_EQ(TQ3_to_RPK(source, package, "Tarvell HX-5170K"), kResultFileNotOpened);
        EXPECT_EQ(ReadBack(victim), "keep me");
        EXPECT_TRUE(Logged("*ERR: Failed to open a RPK file. 11")); // EEXIST
    }
    // The last pass left a plain file holding "older"; reading it back unchanged shows the failed
    // call neither truncated nor replaced it.
    EXPECT_EQ(ReadBack(package), "older");
}

// Every expected package holds exactly one kLeadIn, whether or not the source already began with
// one, and only the first template's record.
TEST_F(PackageWriterTest, PacksOnlyTheFirstTemplateOnceWhateverSurroundsIt)
{
    HeaderSpec first;
    first.dataSize = 4;
    HeaderSpec small;
    small.headSize = 0x40;
    small.dataSize = 2;
    const std::string one = std::string("\x01\x02\x03\x04", 4);
    const struct {
        const char* what;
        std::string source;
        std::string record; // header, size and body as packed
    } cases[] = {
        {"lead-in before the header", kLeadIn + Tq3File(first),
         Header(first) + std::string("\x04\x00\x00\x00", 4) + one},
        {"64-byte header", Tq3File(small), Header(small) + std::string("\x02\x00\x00\x00", 4) + "\x01\x02"},
        {"a second template after the first", Tq3File(first) + Tq3File(small),
         Header(first) + std::string("\x04\x00\x00\x00", 4) + one},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = WriteFile("in.tq3", c.source);
        const std::string package = FilesFolder() + "out.rpk";
        std::filesystem::remove(package);
        ASSERT_EQ(TQ3_to_RPK(source, package, "Tarvell HX-5170K"), kResultSuccess);
        EXPECT_EQ(ReadBack(package), kPreamble + "HX-5170K" + std::string(2, '\0') + kLeadIn + c.record);
    }
}

TEST_F(PackageWriterTest, AnOddBodyGetsOnePadByteSoThatThePackageReadsBack)
{
    HeaderSpec h;
    h.dataSize = 5;
    const std::string source = WriteFile("odd.tq3", Tq3File(h));
    const std::string package = FilesFolder() + "odd.rpk";
    ASSERT_EQ(TQ3_to_RPK(source, package, "Tarvell HX-5170K"), kResultSuccess);
    EXPECT_EQ(ReadBack(package), kPreamble + "HX-5170K" + std::string(2, '\0') + kLeadIn + Header(h) +
                                     std::string("\x05\x00\x00\x00", 4) + std::string("\x01\x02\x03\x04\x05\x00", 6));

    PackageRead read;
    EXPECT_EQ(ReadRpkFile(package, &read), kResultSuccess);
    EXPECT_EQ(read.modelName, "HX-5170K");
    EXPECT_EQ(read.records.size(), 1u);
}

TEST_F(PackageWriterTest, RefusesWhatIsNoTemplateFileAndWritesNoPackage)
{
    HeaderSpec h;
    h.dataSize = 8;
    std::string wrongSize = Tq3File(h);
    // Byte 1 is read as the head size; the log shows the default as 80 and this case as 60.
    wrongSize[1] = '\x60';
    std::string wrongMark = Tq3File(h);
    // Byte 0 is the mark, which the log requires to be 0x90.
    wrongMark[0] = '\x91';
    const struct {
        const char* what;
        std::string bytes;
        ResultCode result;
        const char* line;
    } cases[] = {
        {"63 bytes", Tq3File(h).substr(0, 63), 110, "*ERR: File size is not enough. File = 63"},
        {"head size 0x60", wrongSize, 110,
         "*ERR: Failed to compare TQ3 Header. Top is not 0x90 or Size is not expected.(Top=90, Size=60)"},
        {"head mark 0x91", wrongMark, 110,
         "*ERR: Failed to compare TQ3 Header. Top is not 0x90 or Size is not expected.(Top=91, Size=80)"},
        {"lead-in and a cut header", kLeadIn + Tq3File(h).substr(0, 100), 110,
         "*ERR: File size is not enough. File = 108"},
        {"fewer body bytes than announced", Tq3File(h).substr(0, 128 + 7), 110,
         "*ERR: TQ3 data is shorter than its header says.(Size=7, Data=8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        const std::string source = WriteFile("bad.tq3", c.bytes);
        const std::string package = FilesFolder() + "bad.rpk";
        EXPECT_EQ(TQ3_to_RPK(source, package, "Tarvell HX-5170K"), c.result);
        EXPECT_TRUE(Logged(c.line)) << Log();
        // A refused source leaves no package behind, not even a partial one.
        EXPECT_FALSE(std::filesystem::exists(package));
    }
}

TEST_F(PackageWriterTest, MissingArgumentsAndUnreachableFiles)
{
    const std::string source = WriteFile("good.tq3", Tq3File(HeaderSpec{}));
    const std::string package = FilesFolder() + "good.rpk";
    const struct {
        const char* what;
        std::string source, package, device;
        ResultCode result;
        const char* line;
    } cases[] = {
        {"no template path", "", package, "Tarvell HX-5170K", 0,
         "*ERR - The files' path are empty, or the device name is empty."},
        {"no package path", source, "", "Tarvell HX-5170K", 0,
         "*ERR - The files' path are empty, or the device name is empty."},
        {"no device name", source, package, "", 0, "*ERR - The files' path are empty, or the device name is empty."},
        {"missing template file", FilesFolder() + "none.tq3", package, "Tarvell HX-5170K", 109,
         "*ERR: Failed to open TQ3 file. 2"},
        {"package folder missing", source, FilesFolder() + "none/good.rpk", "Tarvell HX-5170K", 109,
         "*ERR: Failed to open a RPK file. 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        EXPECT_EQ(TQ3_to_RPK(c.source, c.package, c.device), c.result);
        EXPECT_TRUE(Logged(c.line)) << Log();
        EXPECT_TRUE(Logged("Exit - TQ3_to_RPK (Manually add header) (lResult = " + std::to_string(c.result) + ")"));
        // This checks the fixture's good.rpk, not c.package, so in every case, the missing-folder
        // one included, no package appears at the valid path.
        EXPECT_FALSE(std::filesystem::exists(package));
    }
}

} // namespace
