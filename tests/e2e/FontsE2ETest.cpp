// The font commands from the command line: /send_font:, /get_fonts and
// /remove_font: through a print queue on the simulator's USB endpoint, refused by
// address, and /save_bin:, which needs no printer at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "FontBytes.h"
#include "TargetE2ETest.h"

namespace e2e {
namespace {

using harness::Simulator;

const std::string kRaster("\x1b\x69\x61\x01", 4);
const std::string kLeaveRaster("\x1b\x69\x61\xff", 4);

// The result lines these tests meet that the shared table does not hold.
const std::string kInvalidIndex = "0118\tThe specified index value is invalid.\n";
// The exit status for this line is 307 & 0xFF, that is 51, because only the low 8 bits of a status
// reach the caller.
const std::string kNotStored = "0307\tThe target item does not exist in the printer.\n";
const std::string kBadName = "0205\tCannot translate the file to bin.\n";

// SetUp writes the small test font for every test, Usb returns all the bytes the simulator got on
// USB over every run so far, and TempFolderEmpty checks that a run left no temporary files behind.
class FontsE2ETest : public TargetE2ETest {
protected:
    void SetUp() override
    {
        TargetE2ETest::SetUp();
        font = WriteData("Sample.ttf", TinyFont());
    }

    std::string Usb() { return Printer().ReceivedAll("usb"); }
    bool TempFolderEmpty() { return std::filesystem::is_empty(Root().TempDir()); }

    std::string font;
};

TEST_F(FontsE2ETest, SentFontIsStoredListedAndRemoved)
{
    // The preset font is 1536 bytes and /get_fonts lists it as 1KB, while the sent one of 34 bytes
    // shows as 0KB: sizes are listed in whole kilobytes rounded down (1536 / 1024 = 1, 34 / 1024 =
    // 0).
    StartPrinter(R"({"printer":{"fonts":[{"index":1,"name":"Sans Bold","checksum":22136,"size":1536}]}})");
    Expect(Channel::UsbQueue, {"/send_font:" + font, "/font_index:4", "/font_name:MyFont"}, 0,
           kWarning + "Transferring Sample.ttf\nVerifying Sample.ttf\nSucceeded.\n");
    EXPECT_TRUE(Printer().WaitForEvent({Simulator::Field("event", "font_stored"), Simulator::Field("index", 4),
                                        Simulator::Field("font_name", "MyFont"),
                                        Simulator::Field("checksum", kTinyFontSum), Simulator::Field("size", 34)}));
    EXPECT_NE(Usb().find(FontFileBytes(4, "MyFont", kTinyFontSum, TinyFont())), std::string::npos);
    EXPECT_TRUE(TempFolderEmpty());

    Expect(Channel::UsbQueue, {"/get_fonts"}, 0,
           "Index Font                 Size\n"
           "  1   Sans Bold       "
           "      1KB\n"
           "  4   MyFont          "
           "      0KB\n");

    Expect(Channel::UsbQueue, {"/remove_font:4"}, 0, kWarning + "Succeeded.\n");
    // Raster mode on, then off again once the removal was answered (the earlier
    // runs' raster commands do not count).
    EXPECT_TRUE(Printer().WaitForEventAfter(
        {Simulator::Field("name", "font_remove"), Simulator::Field("index", 4), "\"found\":true"},
        {Simulator::Field("name", "raster_mode"), Simulator::Field("arg", 255)}));
    const std::string usb = Usb();
    // Because Usb() holds the earlier runs' bytes as well, the search anchors on the removal
    // command itself, so a raster command from the upload run cannot match.
    const size_t removal = usb.find(kRaster + std::string("\x1b\x69\x46\x66\x02\x00\x04", 7));
    ASSERT_NE(removal, std::string::npos);
    EXPECT_NE(usb.find(kLeaveRaster, removal), std::string::npos) << "raster mode is left after the removal";

    // Index 4 was removed by the previous run, so the same removal now ends with 307.
    Expect(Channel::UsbQueue, {"/remove_font:4"}, 307 & 0xFF, kWarning + kNotStored);
    // The star removes every font, including the preset one at index 1, so the listing that
    // follows finds none.
    Expect(Channel::UsbQueue, {"/remove_font:*"}, 0, kWarning + "Succeeded.\n");
    Expect(Channel::UsbQueue, {"/get_fonts"}, 0, "No font was found.\n");
    EXPECT_TRUE(UsbPortLockFree());
}

// Slots 0, 1 and 3 are taken, so a font sent without an index goes to slot 2, and without a name
// it keeps its file name with the extension.
TEST_F(FontsE2ETest, FontWithoutIndexTakesTheFirstFreeSlotAndItsFileName)
{
    StartPrinter(R"({"printer":{"fonts":[{"index":0,"name":"A","checksum":1,"size":10},)"
                 R"({"index":1,"name":"B","checksum":2,"size":10},{"index":3,"name":"D","checksum":3,"size":10}]}})");
    // Larger than one USB packet and than 65535 bytes: the checksum wraps.
    std::string data = TinyFont();
    // The padding bytes are i * 7 cut to a char. The sum adds them as unsigned bytes in 32 bits,
    // and the event is compared with its low 16 bits only; a sum of 0x12345, for instance, is
    // expected as 0x2345.
    for (int i = 0; data.size() < 70000; ++i) data += static_cast<char>(i * 7);
    const uint32_t sum = std::accumulate(data.begin(), data.end(), 0u,
                                         [](uint32_t a, char c) { return a + static_cast<unsigned char>(c); });
    const std::string big = WriteData("Big Font.otf", data);

    Expect(Channel::UsbQueue, {"/send_font:" + big}, 0,
           kWarning + "Transferring Big Font.otf\nVerifying Big Font.otf\nSucceeded.\n");
    EXPECT_TRUE(Printer().WaitForEvent({Simulator::Field("event", "font_stored"), Simulator::Field("index", 2),
                                        Simulator::Field("font_name", "Big Font.otf"),
                                        Simulator::Field("checksum", sum & 0xFFFF), Simulator::Field("size", 70000)}));
}

TEST_F(FontsE2ETest, FailedUploadsAndRefusals)
{
    StartPrinter();
    // The "not a font" case sends the same bytes as the accepted Sample.ttf under a .ttc name, so
    // that refusal follows the name alone.
    const struct {
        const char* what;
        const char* settings; // applied before the run
        std::vector<std::string> arguments;
        int exitStatus;
        std::string out;
    } cases[] = {
        {"printer refuses the upload",
         R"({"usb":{"replies":{"font_upload":{"patch":{"4":1},"times":1}}}})",
         {"/send_font:" + font, "/font_index:2"},
         304 & 0xFF,
         kWarning + "Transferring Sample.ttf\n" + ResultLine(304)},
        {"printer without user fonts",
         R"({"printer":{"byte7":0}})",
         {"/send_font:" + font},
         117,
         kWarning + ResultLine(117)},
        {"index out of range", nullptr, {"/send_font:" + font, "/font_index:256"}, 118, kWarning + kInvalidIndex},
        {"name with a colon", nullptr, {"/send_font:" + font, "/font_name:a:b"}, 205, kWarning + kBadName},
        {"not a font", nullptr, {"/send_font:" + WriteData("Sample.ttc", TinyFont())}, 106, kWarning + ResultLine(106)},
        {"removal of a bad index", nullptr, {"/remove_font:1a"}, 118, kWarning + kInvalidIndex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The simulator is reset before each case, so that the reply patch set for the first case,
        // which is used once, and the printer settings of the second do not carry over.
        ASSERT_TRUE(Printer().Reset());
        if (c.settings != nullptr) {
            ASSERT_TRUE(Printer().Set(c.settings));
        }
        Expect(Channel::UsbQueue, c.arguments, c.exitStatus, c.out);
        EXPECT_TRUE(TempFolderEmpty());
    }
    // Only the upload whose answer was turned into a refusal reached the printer.
    EXPECT_EQ(Commands("font_upload"), 1u);
    // The bad removal index is refused with 118 before any removal command is sent.
    EXPECT_EQ(Commands("font_remove"), 0u);
}

TEST_F(FontsE2ETest, AFontOf4GiBIsRefusedBeforeAnythingIsBuiltOrSent)
{
    StartPrinter();
    const std::string huge = WriteData("Huge.ttf", "");
    // 4ull << 30 is 4294967296 bytes, one more than the 4294967295 the program allows; truncate
    // makes the file sparse, so no data is written.
    if (truncate(huge.c_str(), static_cast<off_t>(4ull << 30)) != 0)
        GTEST_SKIP() << "the file system holds no sparse file of 4 GiB";
    const std::string refusal =
        "Zentag: " + huge + ": the file is larger than the program can send (4294967295 bytes, 4 GiB - 1)\n";
    // Both commands refuse the file with 109 and the same error line; only the sending one, which
    // goes through the print queue, prints the warning first.
    for (const std::string command : {"/send_font:", "/save_bin:"}) {
        SCOPED_TRACE(command);
        const bool sends = command == "/send_font:";
        const harness::RunResult r = sends ? RunOn(Channel::UsbQueue, {command + huge}) : RunZentag({command + huge});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 109) << harness::Describe(r);
        EXPECT_EQ(r.out, (sends ? kWarning : std::string()) + ResultLine(109));
        EXPECT_EQ(r.err, refusal);
        EXPECT_TRUE(TempFolderEmpty());
    }
    // /save_bin: would have written Huge.bin into the working directory, as it writes Sample.bin
    // below.
    EXPECT_FALSE(Root().Exists("Huge.bin"));
    EXPECT_EQ(Commands("font_upload"), 0u);
}

// A font file without bytes makes a font the printer refuses (no data): the run
// reports the refusal and the printer keeps no font.
TEST_F(FontsE2ETest, EmptyFontFileIsRefusedByThePrinter)
{
    StartPrinter();
    AllowProtocolErrors(); // the printer refuses the font head
    const std::string empty = WriteData("Empty.ttf", "");
    Expect(Channel::UsbQueue, {"/send_font:" + empty, "/font_index:4"}, 304 & 0xFF,
           kWarning + "Transferring Empty.ttf\n" + ResultLine(304));
    // The simulator reports the empty font as rejected, and no font_stored event follows.
    EXPECT_TRUE(Printer().WaitForEvent({harness::Simulator::Field("event", "font_rejected")}));
    EXPECT_EQ(Events("font_stored"), 0u);
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(FontsE2ETest, FontsTravelOnlyThroughAPrintQueue)
{
    StartPrinter();
    // By address, every font command fails with 107 and nothing reaches the printer over TCP; only
    // /get_fonts prints no warning line first.
    Expect(Channel::Address, {"/send_font:" + font}, 107, kWarning + ResultLine(107));
    Expect(Channel::Address, {"/remove_font:*"}, 107, kWarning + ResultLine(107));
    Expect(Channel::Address, {"/get_fonts"}, 107, ResultLine(107));
    EXPECT_EQ(Printer().ReceivedAll("tcp"), "");
    EXPECT_TRUE(TempFolderEmpty());
}

// No simulator is started here: /save_bin: runs without a printer.
TEST_F(FontsE2ETest, SaveBinWritesTheFontFileIntoTheWorkingDirectoryWithoutAPrinter)
{
    const std::string& program = CopyProgramFolder();
    const struct {
        std::vector<std::string> arguments;
        uint8_t index;
        std::string name;
    } cases[] = {
        {{"/save_bin:" + font, "/font_index:9", "/font_name:Mine"}, 9, "Mine"},
        // No index is index 0; no name is the font's file name.
        {{"/save_bin:" + font}, 0, "Sample.ttf"},
    };
    for (const auto& c : cases) {
        const harness::RunResult r = RunZentag(c.arguments);
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 0) << harness::Describe(r);
        EXPECT_EQ(r.out, "Succeeded.\n");
        // Both cases write Sample.bin, named after the font file and not after /font_name:, and
        // name the saved path on standard error.
        EXPECT_EQ(r.err, "Zentag: saved: " + Root().Path() + "/Sample.bin\n");
        EXPECT_EQ(Root().ReadFile("Sample.bin"), FontFileBytes(c.index, c.name, kTinyFontSum, TinyFont()));
        EXPECT_FALSE(Root().Exists(program + "/Sample.bin"));
        EXPECT_TRUE(TempFolderEmpty());
    }

    // 300 is beyond the largest index (256 was refused above), so the run ends with 118 and prints
    // only the invalid-index line, with no "Succeeded."
    const harness::RunResult r = RunZentag({"/save_bin:" + font, "/font_index:300"});
    EXPECT_EQ(r.exitStatus, 118);
    EXPECT_EQ(r.out, kInvalidIndex);
}

} // namespace
} // namespace e2e
