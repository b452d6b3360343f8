// End-to-end runs of the built program: exact standard output and exit status.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ExpectedTexts.h"
#include "ZentagTest.h"

namespace {

using harness::Describe;
using harness::RunResult;

// Runs the program through the ZentagTest harness. It adds only the path of the settings file
// under the test root's data folder, which several tests check for.
class ProgramE2ETest : public harness::ZentagTest {
protected:
    std::string SettingsFile() { return Root().DataDir() + "/Tarvell/Zentag/Zentag_Settings.json"; }
};

// Each case gives the argument list and the text that the error line must name. In the second case
// that is the address, which comes after the accepted /help. The 100000-character argument is
// named whole. The mistyped password option has its value masked as ***.
TEST_F(ProgramE2ETest, UnknownOptionPrintsItsResultLineAndNamesTheArgument)
{
    const std::string address = "/IP:" + Loopback().Text();
    const struct {
        std::vector<std::string> arguments;
        std::string named;
    } cases[] = {
        {{"/bogus"}, "/bogus"},
        {{"/help", address, "/error"}, address},
        {{"/" + std::string(100000, 'x')}, "/" + std::string(100000, 'x')},
        // A mistyped password option keeps its value to itself here too.
        {{"/passwrd:Sekr1t"}, "/passwrd:***"},
    };
    for (const auto& c : cases) {
        // The trace keeps only 20 characters so the long case does not flood the output.
        SCOPED_TRACE(c.named.substr(0, 20));
        const RunResult r = RunZentag(c.arguments);
        ASSERT_TRUE(r.exited) << Describe(r);
        EXPECT_EQ(r.exitStatus, 101);
        EXPECT_EQ(r.out, "0101\tInclude unsupported command, please see /help.\n");
        EXPECT_EQ(r.err, "Zentag: not an option: " + c.named + "\n");
    }
}

// The index value that cannot be used gives 118 both in the exit status and in the result line,
// ahead of the later font options.
TEST_F(ProgramE2ETest, RefusedNumbersAndIndexes)
{
    // The refused numbers, "/usb_timeout:5s" among them, are in ARefusedNumberNamesTheArgument.
    Expect({"/printer:Q", "/font_index:abc", "/send_font:/d/f.ttf"}, 118,
           "0118\tThe specified index value is invalid.\n");
}

// A number option whose value is no number keeps its result 0, and says why.
TEST_F(ProgramE2ETest, ARefusedNumberNamesTheArgument)
{
    // Each case is an argument list and the argument that the error line must name. An empty value
    // after the colon, a negative count and a number with a unit are all refused as not a number.
    const struct {
        std::vector<std::string> arguments;
        std::string named;
    } cases[] = {
        {{"/usb_timeout:abc"}, "/usb_timeout:abc"},
        {{"/usb_timeout:5s"}, "/usb_timeout:5s"},
        {{"/mib_try_count:abc"}, "/mib_try_count:abc"},
        {{"/ip:" + Loopback().Text(), "/mib_try_count:", "/get_devicename"}, "/mib_try_count:"},
        {{"/read_byte_count:-5", "/read_buffer"}, "/read_byte_count:-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const RunResult r = RunZentag(c.arguments);
        ASSERT_TRUE(r.exited) << Describe(r);
        // A result of 0 still exits with status 1, while the result line shows 0000.
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.out, "0000\tInternal system error.\n");
        EXPECT_EQ(r.err, "Zentag: " + c.named + ": the value is not a number\n");
    }
    // A refused number stores nothing, so even a refused /usb_timeout leaves no settings file
    // behind.
    EXPECT_FALSE(Root().Exists(SettingsFile()));
}

// An empty argument (a pair of quotes) is refused as any argument that is no
// option, and the line names its place.
TEST_F(ProgramE2ETest, AnEmptyArgumentIsRefusedWithItsPlace)
{
    // The place is the 1-based position among the arguments. In the last case only the first empty
    // argument, at place 3, is named, not the one at place 4.
    const struct {
        std::vector<std::string> arguments;
        int place;
    } cases[] = {
        {{""}, 1},
        {{"", "/get_devicename"}, 1},
        {{"/error", ""}, 2},
        {{"/ip:" + Loopback().Text(), "/get_devicename", "", ""}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const RunResult r = RunZentag(c.arguments);
        ASSERT_TRUE(r.exited) << Describe(r);
        EXPECT_EQ(r.exitStatus, 101);
        EXPECT_EQ(r.out, "0101\tInclude unsupported command, please see /help.\n");
        EXPECT_EQ(r.err, "Zentag: not an option: argument " + std::to_string(c.place) + " is empty\n");
    }
}

// Without /ip or /printer, any device command gives 104, including when a transfer comes first.
TEST_F(ProgramE2ETest, DeviceCommandWithoutTargetGives104)
{
    Expect({"/get_devicename"}, 104, kNoTargetLine);
    Expect({"/send_rpk:/data/a.rpk", "/get_fonts"}, 104, kNoTargetLine);
}

TEST_F(ProgramE2ETest, DeviceCommandWithAnUnreachableTargetGives300)
{
    // A queue that does not exist has no printer behind it; no printer answers SNMP
    // on the test's own loopback address.
    const std::string unreachable =
        "0300\tCannot get printer information, please check whether printer screen is home.\n";
    const RunResult noQueue = RunZentag({"/printer:Q", "/get_devicename"});
    ASSERT_TRUE(noQueue.exited) << Describe(noQueue);
    // The exit status carries only the low 8 bits of the result, so 300 & 0xFF is 44.
    EXPECT_EQ(noQueue.exitStatus, 300 & 0xFF);
    EXPECT_EQ(noQueue.out, unreachable);
    // No CUPS server answers in the test image (its CUPS_SERVER names no socket).
    EXPECT_EQ(noQueue.err.rfind("Zentag: print queue \"Q\": not in the registry file, and the CUPS server ", 0), 0u)
        << noQueue.err;
    // An address on the loopback with nothing listening: the SNMP request fails at port 161.
    const RunResult r = RunZentag({"/ip:" + Loopback().Text(), "/send_rpk:/data/a.rpk"});
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.exitStatus, 300 & 0xFF) << Describe(r);
    // For a transfer, the warning banner is printed before the failure line.
    EXPECT_EQ(r.out, std::string("***** DON'T TURN OFF THE MACHINE OR CANCEL WHILE UPDATING *****\n") + unreachable);
    // The SNMP library's settings are its defaults here.
    EXPECT_EQ(r.err,
              "Zentag: SNMP request to " + Loopback().Text() + " port 161: port unreachable (nothing listens there)\n");
}

// A target with no command exits 0 and prints nothing, whether it is an address or a queue.
TEST_F(ProgramE2ETest, TargetAloneDoesNothing)
{
    Expect({"/ip:" + Loopback().Text()}, 0, "");
    Expect({"/printer:Q"}, 0, "");
}

TEST_F(ProgramE2ETest, ErrorListsTheCodes)
{
    Expect({"/error"}, 0, kExpectedErrorList);
    // The upper-case /ERROR is taken too, and the list beats a target and a device command in the
    // same run.
    Expect({"/ERROR", "/printer:Q", "/get_fonts"}, 0, kExpectedErrorList);
}

TEST_F(ProgramE2ETest, VersionBeatsHelp)
{
    // With both given, the output starts with the tool's title and holds no usage text.
    RunResult r = RunZentag({"/help", "/version"});
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.rfind("Tarvell Zentag Command Line Tool\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("Usage"), std::string::npos) << r.out;
}

// A settings option succeeds without a target and writes the settings file. A try count typed as 1
// is answered with "to 2", while 7 in a later test is answered with "to 7".
TEST_F(ProgramE2ETest, SettingsRowsNeedNoTarget)
{
    Expect({"/usb_timeout:8000"}, 0, "Succeeded. (Set USB Timeout: 8000)\n");
    EXPECT_TRUE(Root().Exists(SettingsFile()));
    // The settings come before the target check and before every device command.
    Expect({"/mib_try_count:1", "/get_devicename"}, 0, "Succeeded. (Set Mib Try Count to 2)\n");
}

TEST_F(ProgramE2ETest, StoredSettingsSucceedWhereTheSnmpLibraryIsMissing)
{
    // Works on a copy of the program folder so that removing the SNMP library leaves the built
    // folder intact.
    const std::string& folder = CopyProgramFolder();
    ASSERT_EQ(::unlink((folder + "/TvlSNMP.so").c_str()), 0);
    const std::string address = "/ip:" + Loopback().Text();
    // With the library gone, a target alone exits 114 with no output, while the settings rows
    // still succeed.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
    } runs[] = {
        {{address}, 114, ""}, // a target alone keeps the library's answer
        {{address, "/mib_try_count:7"}, 0, "Succeeded. (Set Mib Try Count to 7)\n"},
        {{address, "/usb_timeout:3000"}, 0, "Succeeded. (Set USB Timeout: 3000)\n"},
    };
    // Every run, the settings-only ones included, reports the failed load on standard error.
    for (const auto& run : runs) {
        const RunResult r = RunZentag(run.arguments);
        ASSERT_TRUE(r.exited) << Describe(r);
        EXPECT_EQ(r.exitStatus, run.status);
        EXPECT_EQ(r.out, run.out);
        // The library the install lacks, named with the loader's reason.
        EXPECT_EQ(r.err, "Zentag: cannot load " + folder +
                             "/TvlSNMP.so: cannot open shared object file: No such file or directory\n");
    }
    // The second store kept the try count written by the first one. usb_timeout comes first in the
    // file even though it was stored last.
    EXPECT_EQ(Root().ReadFile(SettingsFile()), "{\n\t\"usb_timeout\":\t3000,\n\t\"SNMPTryCount\":\t7\n}");
}

TEST_F(ProgramE2ETest, OverlongValuesGet103)
{
    // The path alone is over 100000 characters, and the queue name in the next case is as long.
    // Either one gives 103.
    const std::string longPath = "/" + std::string(100000, 'p') + ".rpk";
    Expect({"/printer:Q", "/send_rpk:" + longPath}, 103, kTooLongLine);
    Expect({"/printer:" + std::string(100000, 'q'), "/reboot"}, 103, kTooLongLine);
}

TEST_F(ProgramE2ETest, ProgramFolderOfAnyLengthWorks)
{
    // Three nested folders of 120 characters each under the test root's program folder, so the
    // program's folder path runs past 360 characters.
    std::string deep = Root().PathOf("program");
    for (char c : {'a', 'b', 'c'}) deep += "/" + std::string(120, c);
    // Only the parent folders are made here; CopyTree creates the last level as the copy's
    // destination.
    ASSERT_TRUE(harness::MakeDirectories(deep.substr(0, deep.rfind('/'))));
    ASSERT_TRUE(harness::CopyTree(harness::BuildProgramFolder(), deep));
    // Starts the copy at its deep path directly, with the test root as working directory, instead
    // of going through RunZentag.
    const auto run = [&](const std::vector<std::string>& arguments) {
        harness::ProcessSpec spec;
        spec.path = deep + "/Zentag";
        spec.argv = {spec.path};
        spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
        spec.env = Root().Environment();
        spec.workingDir = Root().Path();
        return harness::RunProcess(spec);
    };
    // The first run switches the debug log on, so the later runs write to log.txt. The last path,
    // "/" plus 259 characters, is 260 characters long and is refused with 103 even though the
    // folder is deeper than that.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
    } runs[] = {
        {{"/enable_debug"}, 0, "Succeeded.\n"},
        // The SNMP library beside the program is found.
        {{"/ip:" + Loopback().Text()}, 0, ""},
        // A bare name is checked as typed, not with the folder put in front of it.
        {{"/printer:Q", "/send_rpk:a.rpk"},
         300 & 0xFF,
         std::string("***** DON'T TURN OFF THE MACHINE OR CANCEL WHILE UPDATING *****\n") +
             "0300\tCannot get printer information, please check whether printer screen is home.\n"},
        {{"/printer:Q", "/send_multiple_files:list.csv"}, 108, "0108\tCannot find the specified file.\n"},
        {{"/printer:Q", "/send_rpk:/" + std::string(259, 'p')}, 103, kTooLongLine},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.arguments.back().substr(0, 40));
        RunResult result = run(r.arguments);
        ASSERT_TRUE(result.exited) << Describe(result);
        EXPECT_EQ(result.exitStatus, r.status) << Describe(result);
        EXPECT_EQ(result.out, r.out);
    }
    const std::string log = Root().ReadFile(Root().DebugDir() + "/log.txt");
    // The bare rpk name reaches the log exactly as typed.
    EXPECT_NE(log.find("Parse - /send_rpk:a.rpk\n"), std::string::npos) << log;
}

TEST_F(ProgramE2ETest, ElevatedRunDoesNothingSaysWhyAndExits1)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs a root test run";
    // Each of the three variables set on its own makes the run refuse. The list of arguments
    // includes /bogus and no arguments at all, which shows that the refusal comes before any
    // argument is parsed.
    for (const char* variable : {"SUDO_UID", "PKEXEC_UID", "DOAS_USER"}) {
        Root().SetEnv(variable, "1000");
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"/enable_debug"}, {"/error"}, {"/bogus"}, {"/usb_timeout:3000"}, {}}) {
            SCOPED_TRACE(std::string(variable) + " " + (arguments.empty() ? "" : arguments[0]));
            const RunResult r = RunZentag(arguments);
            ASSERT_TRUE(r.exited) << Describe(r);
            EXPECT_EQ(r.exitStatus, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err,
                      "Zentag: refused to run with root rights raised by sudo, pkexec or doas: run Zentag as "
                      "your own user (a USB printer needs membership of the lp group)\n");
        }
        // Unset before the next variable, so that each variable is tested alone.
        Root().UnsetEnv(variable);
    }
    // Nothing was stored: no registry file for the switch, no settings file.
    EXPECT_FALSE(Root().Exists("system/HKCU.reg"));
    // The settings run in the list stored nothing either.
    EXPECT_FALSE(Root().Exists(SettingsFile()));
    // A root login that was not raised from a user account is not elevated.
    Expect({"/error"}, 0, kExpectedErrorList);
}

TEST_F(ProgramE2ETest, ProgramNameGivesTheTarget)
{
    const std::string& folder = CopyProgramFolder();
    const std::string addressName = "IP_" + Loopback().Text();
    // Two copies of the program binary in the same folder: one named IP_ followed by the loopback
    // address, and one with the program's name in lower case.
    for (const std::string& name : {addressName, std::string("zentag")}) {
        ASSERT_TRUE(harness::CopyTree(folder + "/Zentag", folder + "/" + name)) << name;
    }
    harness::ZentagRunOptions asAddress;
    // The run is started under the copied name, so the target comes from the name and not from the
    // arguments.
    asAddress.programName = addressName;
    // The address in the name is the target: nothing answers there.
    const RunResult unanswered = RunZentag({"/get_devicename"}, asAddress);
    ASSERT_TRUE(unanswered.exited) << Describe(unanswered);
    EXPECT_EQ(unanswered.exitStatus, 300 & 0xFF) << Describe(unanswered);
    EXPECT_EQ(unanswered.out, "0300\tCannot get printer information, please check whether printer screen is home.\n");
    EXPECT_EQ(unanswered.err,
              "Zentag: SNMP request to " + Loopback().Text() + " port 161: port unreachable (nothing listens there)\n");

    // Under another letter case of its own name and without arguments it neither
    // shows the usage text nor finds a target.
    harness::ZentagRunOptions lower;
    lower.programName = "zentag";
    // With no arguments and no target, the lower-case name gives 104 instead of the usage text.
    Expect({}, 104, kNoTargetLine, lower);

    // Under its own name without arguments it shows the usage text.
    RunResult help = RunZentag({});
    ASSERT_TRUE(help.exited) << Describe(help);
    EXPECT_EQ(help.exitStatus, 0);
    // The usage text begins with a line of 71 dashes.
    EXPECT_EQ(help.out.rfind(std::string(71, '-') + "\n", 0), 0u) << help.out;
}

// Lists the entry names in folder without "." and "..", in readdir's order. It returns an empty
// list if the folder cannot be opened.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

TEST_F(ProgramE2ETest, DebugLogNeverHoldsAPassword)
{
    // The switch beats every other local command.
    Expect({"/enable_debug", "/help"}, 0, "Succeeded.\n");

    // These runs are made with debug logging on. Each one gives a password value after ":" or "=",
    // in various letter cases or mistyped, and the run's standard error must not contain it.
    const std::vector<std::vector<std::string>> runs = {
        {"/printer:Q", "/send_client_certificate:/d/c.p12", "/password:Sekr1t-a"},
        {"/ip:" + Loopback().Text(), "/get_devicename", "/secure_transfer_password:'Sekr1t-b'"},
        {"/PASSWORD:Sekr1t-c"},
        {"/Secure_Transfer_Password:Sekr1t-d", "/help"},
        {"/password:Sekr1t-e", "/bogus"},
        // Mistyped password options are refused, and their values are logged nowhere.
        {"/password=Sekr1t-g"},
        {"/passwrd:Sekr1t-h", "/error"},
        {"/ip:" + Loopback().Text(), "/secure_transfer_password=Sekr1t-i", "/get_devicename"},
        {"/PassSekr1t-j"},
    };
    for (const auto& arguments : runs) EXPECT_EQ(RunZentag(arguments).err.find("Sekr1t"), std::string::npos);
    // After the switch is off, the run below must leave the log as it was, so its password appears
    // nowhere.
    Expect({"/disable_debug"}, 0, "Succeeded.\n");
    RunZentag({"/password:Sekr1t-f", "/error"}); // logged nowhere: the switch is off

    const std::string log = Root().ReadFile(Root().DebugDir() + "/log.txt");
    // The log must exist and hold lines, or the checks for missing text below would pass
    // trivially.
    ASSERT_FALSE(log.empty());
    // Each masked form must appear. The value after ":" or "=" becomes ***, and "/PassSekr1t-j",
    // which has neither, is logged wholly as ***.
    for (const char* expected :
         {"Command Args count = 4", "  03: /password:***", "Parse - /password:***",
          "Parse - /secure_transfer_password:***", "  01: /PASSWORD:***", "*ERR - Unknown Argument = /PASSWORD:***",
          "*ERR - Unknown Argument = /Secure_Transfer_Password:***", "  01: /password=***",
          "*ERR - Unknown Argument = /password=***", "Parse - /passwrd:***", "*ERR - Unknown Argument = /passwrd:***",
          "  02: /secure_transfer_password=***", "*ERR - Unknown Argument = /secure_transfer_password=***", "  01: ***",
          "Parse - ***", "*ERR - Unknown Argument = ***"}) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(log.find("Sekr1t"), std::string::npos) << log;
    // Checks every file in the debug folder, not only log.txt, for the password text.
    for (const std::string& name : FilesIn(Root().DebugDir())) {
        EXPECT_EQ(Root().ReadFile(Root().DebugDir() + "/" + name).find("Sekr1t"), std::string::npos) << name;
    }
}

} // namespace
