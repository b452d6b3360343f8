// End-to-end runs of the program for the local commands of the utilities: the
// debug switch and log, the settings rows, the texts.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ExpectedUsage.h"
#include "ZentagTest.h"

namespace {

using harness::Describe;
using harness::RunResult;

// Matches the "YYYY/MM/DD HH:MM:SS " prefix that starts each log line.
const std::string kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

class UtilitiesE2ETest : public harness::ZentagTest {
protected:
    // The program must exit normally with the given status, print exactly the expected standard
    // output, and print nothing to standard error.
    void Expect(const std::vector<std::string>& arguments, int status, const std::string& out,
                const harness::ZentagRunOptions& options = {})
    {
        RunResult r = RunZentag(arguments, options);
        ASSERT_TRUE(r.exited) << Describe(r);
        EXPECT_EQ(r.exitStatus, status) << Describe(r);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
    }
    std::string SettingsFile() { return Root().DataDir() + "/Tarvell/Zentag/Zentag_Settings.json"; }
    // The log lies in the debug folder next to the copied program.
    std::string Log() { return Root().ReadFile(ProgramFolder() + "/Zentag_debug/log.txt"); }
};

TEST_F(UtilitiesE2ETest, DebugSwitchLogsWholeRunsWithMaskedPasswords)
{
    CopyProgramFolder();
    Expect({"/disable_debug"}, 0, "Succeeded.\n");  // never set: off already
    Expect({"/mib_try_count:5"}, 0, "Succeeded. (Set Mib Try Count to 5)\r\n");
    EXPECT_FALSE(Root().Exists(ProgramFolder() + "/Zentag_debug")) << "nothing is written while the switch is off";

    Expect({"/enable_debug"}, 0, "Succeeded.\n");
    // Enabling writes EnableDebug as 1 into the fake user registry file.
    EXPECT_NE(Root().ReadFile("system/HKCU.reg").find("\"EnableDebug\"=dword:00000001"), std::string::npos);
    Expect({"/usb_timeout:3000", "/password:Hidden-1", "/secure_transfer_password:Hidden-2"}, 0,
           "Succeeded. (Set USB Timeout: 3000)\r\n");
    Expect({"/disable_debug"}, 0, "Succeeded.\n");
    Expect({"/disable_debug"}, 0, "Succeeded.\n");

    const std::string dashes(49, '-');
    const std::string log = Log();
    // The run of /usb_timeout, from its start lines to its end lines.
    std::regex run(kStamp + dashes + "\r\n" + kStamp + "Start\r\n" + kStamp + dashes + "\r\n" + kStamp +
                   "Command Args count = 4\r\n" + kStamp + "  00: [^\r\n]*/Zentag\r\n" + kStamp +
                   "  01: /usb_timeout:3000\r\n" + kStamp + "  02: /password:\\*\\*\\*\r\n" + kStamp +
                   "  03: /secure_transfer_password:\\*\\*\\*\r\n" + "(" + kStamp + "[^\r\n]*\r\n)*" + kStamp +
                   dashes + "\r\n" + kStamp + "End\\.\r\n" + kStamp + dashes + "\r\n");
    // The arguments are logged with their index, both password values are masked as ***, and any
    // stamped lines may follow before the end marker.
    EXPECT_TRUE(std::regex_search(log, run)) << log;
    EXPECT_EQ(log.find("Hidden-"), std::string::npos) << log;
    // Every line of the log is stamped and ends with CR LF.
    std::regex line(kStamp + "[^\r\n]*\r\n");
    size_t lines = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        // Matches are added up by length; the iterator skips text between matches, so the sum
        // equals the log size only if nothing unstamped lies between lines.
        lines += static_cast<size_t>(it->length());
    }
    EXPECT_EQ(lines, log.size()) << log;
}

TEST_F(UtilitiesE2ETest, UnwritableDebugFolderLosesTheLogButNotTheRun)
{
    CopyProgramFolder();
    // A file in place of the debug folder loses the log, yet both runs succeed and the file keeps
    // its bytes.
    Root().WriteFile(ProgramFolder() + "/Zentag_debug", "a file in the way");
    Expect({"/enable_debug"}, 0, "Succeeded.\n");
    Expect({"/usb_timeout:3000"}, 0, "Succeeded. (Set USB Timeout: 3000)\r\n");
    EXPECT_EQ(Root().ReadFile(ProgramFolder() + "/Zentag_debug"), "a file in the way");
}

TEST_F(UtilitiesE2ETest, SettingsRowsStoreTheClampedValues)
{
    // 500 is raised to 2000 and 99 is lowered to 30; each write keeps the other setting (its
    // default of 2, then the 2000 stored first).
    Expect({"/usb_timeout:500"}, 0, "Succeeded. (Set USB Timeout: 2000)\r\n");
    EXPECT_EQ(Root().ReadFile(SettingsFile()), "{\n\t\"usb_timeout\":\t2000,\n\t\"SNMPTryCount\":\t2\n}");
    Expect({"/mib_try_count:99"}, 0, "Succeeded. (Set Mib Try Count to 30)\r\n");
    EXPECT_EQ(Root().ReadFile(SettingsFile()), "{\n\t\"usb_timeout\":\t2000,\n\t\"SNMPTryCount\":\t30\n}");
}

TEST_F(UtilitiesE2ETest, CorruptSettingsAreReplacedByDefaultsWithTheNewValue)
{
    // The settings JSON is cut off, so the 8000 in it is discarded; the default 5000 is written
    // beside the new 4.
    Root().WriteFile(SettingsFile(), "{\"usb_timeout\": 8000,");
    Expect({"/mib_try_count:4"}, 0, "Succeeded. (Set Mib Try Count to 4)\r\n");
    EXPECT_EQ(Root().ReadFile(SettingsFile()), "{\n\t\"usb_timeout\":\t5000,\n\t\"SNMPTryCount\":\t4\n}");
}

TEST_F(UtilitiesE2ETest, SettingsThatCannotBeWrittenGive204)
{
    const std::string line = "0204\tCannot update local setting file.\n";
    // A file where the settings folder should be.
    Root().WriteFile(Root().DataDir() + "/Tarvell/Zentag", "in the way");
    // Status 204 goes with its line on standard output, and the blocking file keeps its bytes.
    Expect({"/usb_timeout:3000"}, 204, line);
    EXPECT_EQ(Root().ReadFile(Root().DataDir() + "/Tarvell/Zentag"), "in the way");
    // The settings file itself is a folder.
    harness::RemoveTree(Root().DataDir() + "/Tarvell");
    // With a folder at the settings file's own path, the write fails the same way.
    harness::MakeDirectories(SettingsFile());
    Expect({"/mib_try_count:3"}, 204, line);
}

TEST_F(UtilitiesE2ETest, HelpVersionAndLicensePrintTheirTexts)
{
    Expect({"/help"}, 0, kUsage);
    // The version output ends after ".0" with no line break.
    Expect({"/version"}, 0, "Tarvell Zentag Command Line Tool\r\n" ZENTAG_TEST_VERSION ".0");

    RunResult english = RunZentag({"/license"});
    ASSERT_TRUE(english.exited) << Describe(english);
    EXPECT_EQ(english.exitStatus, 0);
    EXPECT_EQ(english.out.rfind("This program includes the open-source software cJSON", 0), 0u) << english.out;
    EXPECT_NE(english.out.find("Permission is hereby granted, free of charge"), std::string::npos);
    EXPECT_EQ(english.out.substr(english.out.size() - 27), "DEALINGS IN THE SOFTWARE.\r\n");
    // Every UI language gets the one English notice.
    for (const char* lang : {"de_DE.UTF-8", "ja_JP.UTF-8"}) {
        Root().SetEnv("LANG", lang);
        Expect({"/license"}, 0, english.out);
    }
}

} // namespace
