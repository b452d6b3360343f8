// The run sequence through its seam: which local command or dispatch row runs when
// several are given, the target check, the 103 path check, the warning line, and
// what the local commands and settings rows print. Each run gets its own test root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "ExpectedTexts.h"
#include "LoopbackAddress.h"
#include "TestRoot.h"
#include "cli/ProgramRun.h"
#include "platform/memory/Undumpable.h"

namespace {

struct Outcome {
    // -1 is never an expected status, so a run that never set it would fail every exit status
    // check.
    int exitStatus = -1;
    RunTrace trace;
    std::string out;
};

class ProgramRunTest : public ::testing::Test {
protected:
    Outcome Run(const std::vector<std::string>& arguments)
    {
        // env holds the test root's environment for the whole run, so settings and registry files
        // go below that root and not to the user's home.
        harness::ScopedProcessEnvironment env(root_.Environment());
        // The program path goes first so that argc counts it as usual, and the caller's arguments
        // follow in their given order.
        std::vector<std::string> storage{"/opt/zentag/Zentag"};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        // argv points into the strings held by storage, so storage must stay alive and unchanged
        // until RunProgram returns; the trailing nullptr gives the usual terminated argv.
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        Outcome o;
        // The capture is made before RunProgram so that everything the run prints lands in it, and
        // Take collects the text once the run is over.
        testsupport::ConsoleCapture printed;
        // RunProgram fills the trace through the pointer, and its return value is kept as the exit
        // status the tests compare.
        o.exitStatus = RunProgram(static_cast<int>(storage.size()), argv.data(), &o.trace);
        o.out = printed.Take();
        return o;
    }

    // Each fixture gets its own root, and the blocker tests change this root's environment just
    // before their runs.
    harness::TestRoot root_;
    harness::LoopbackAddress address_;
};

// One argument that gives each row, in the order of precedence.
struct RowArgument {
    DispatchRow row;
    const char* argument;
};

const RowArgument kRowArguments[] = {
    {DispatchRow::SaveBin, "/save_bin:/data/font.ttf"},
    {DispatchRow::UsbTimeout, "/usb_timeout:3000"},
    {DispatchRow::MibTryCount, "/mib_try_count:3"},
    {DispatchRow::SendTqz, "/send_tqz:/data/a.tqz"},
    {DispatchRow::SendTq3, "/send_tq3:/data/a.tq3"},
    {DispatchRow::SendClientCertificate, "/send_client_certificate:/data/c.p12"},
    {DispatchRow::SendCaCertificate, "/send_ca_certificate:/data/c.pem"},
    {DispatchRow::SendRpk, "/send_rpk:/data/a.rpk"},
    {DispatchRow::SendBin, "/send_bin:/data/a.bin"},
    {DispatchRow::SendCsv, "/send_csv:/data/a.csv"},
    {DispatchRow::SendFont, "/send_font:/data/a.ttf"},
    {DispatchRow::SendMultipleFiles, "/send_multiple_files:/data/a.rpk,/data/b.rpk"},
    {DispatchRow::Reboot, "/reboot"},
    {DispatchRow::RemoveFont, "/remove_font:1"},
    {DispatchRow::RemoveClientCertificate, "/remove_client_certificate:1"},
    {DispatchRow::RemoveCaCertificate, "/remove_ca_certificate:1"},
    {DispatchRow::GetDeviceName, "/get_devicename"},
    {DispatchRow::GetFirmwareVersion, "/get_firmwarever"},
    {DispatchRow::GetCountryCode, "/get_countrycode"},
    {DispatchRow::GetTotalMemory, "/get_total_memory"},
    {DispatchRow::GetFreeMemory, "/get_free_memory"},
    {DispatchRow::GetTotalPage, "/get_totalpage"},
    {DispatchRow::GetMdmStatus, "/get_mdm_status"},
    {DispatchRow::GetCurrentMediaInfo, "/get_current_mediainfo"},
    {DispatchRow::GetFonts, "/get_fonts"},
    {DispatchRow::GetClientCertificates, "/get_client_certificates"},
    {DispatchRow::GetCaCertificates, "/get_ca_certificates"},
    {DispatchRow::SaveRpk, "/save_rpk:/data/a.bin"},
    {DispatchRow::ReadBuffer, "/read_buffer"},
};
// The table must list every dispatch row exactly once; adding a row without adding its argument
// stops the build here.
static_assert(sizeof kRowArguments / sizeof kRowArguments[0] == kDispatchRowCount);

TEST_F(ProgramRunTest, EachRowBeatsEveryLaterRowInAnyArgumentOrder)
{
    // For each first row, the run gets that row's argument and every later one. For example, first
    // = 27 gives "/printer:Q", "/save_rpk:/data/a.bin" and "/read_buffer", and SaveRpk must win.
    for (int first = 0; first < kDispatchRowCount; ++first) {
        SCOPED_TRACE(kRowArguments[first].argument);
        std::vector<std::string> arguments{"/printer:Q"};
        for (int i = first; i < kDispatchRowCount; ++i) arguments.push_back(kRowArguments[i].argument);
        Outcome forward = Run(arguments);
        ASSERT_TRUE(forward.trace.dispatchRow.has_value());
        EXPECT_EQ(*forward.trace.dispatchRow, kRowArguments[first].row);
        EXPECT_TRUE(forward.trace.operationCalled);

        // Reversing puts "/printer:Q" last and the winning row's argument just before it, so the
        // winner cannot depend on coming early in the line.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        Outcome backward = Run(reversed);
        ASSERT_TRUE(backward.trace.dispatchRow.has_value());
        EXPECT_EQ(*backward.trace.dispatchRow, kRowArguments[first].row);
    }
}

TEST_F(ProgramRunTest, RowsAfterTheSettingsNeedATarget)
{
    for (const RowArgument& row : kRowArguments) {
        SCOPED_TRACE(row.argument);
        Outcome o = Run({row.argument});
        // Only the first three rows run without /printer or /ip; every other row must end with 104
        // and the no-target line, and its operation is never called.
        const bool needsTarget = row.row != DispatchRow::SaveBin && row.row != DispatchRow::UsbTimeout &&
                                 row.row != DispatchRow::MibTryCount;
        EXPECT_EQ(o.trace.operationCalled, !needsTarget);
        if (needsTarget) {
            EXPECT_EQ(o.trace.result, 104);
            EXPECT_EQ(o.out, kNoTargetLine);
            EXPECT_EQ(o.exitStatus, 104);
        }
    }
}

TEST_F(ProgramRunTest, TargetCheckAlsoEndsARunWithoutCommand)
{
    // A non-command option still goes through the target check, so 104 comes without any dispatch
    // row being chosen.
    Outcome bare = Run({"/font_name:x"});
    EXPECT_FALSE(bare.trace.dispatchRow.has_value());
    EXPECT_EQ(bare.trace.result, 104);
    EXPECT_EQ(bare.out, kNoTargetLine);

    // A target alone prints nothing; an address keeps its status object's answer,
    // and the SNMP library does not lie beside this test program (114).
    const struct {
        std::string target;
        ResultCode result;
        int exitStatus;
    } alone[] = {
        {"/printer:Q", -1, 0},
        {"/ip:" + address_.Text(), 114, 114},
    };
    // "/printer:Q" alone leaves the trace result at -1 with exit status 0, while the address case
    // returns 114 as both result and exit status; neither prints anything.
    for (const auto& c : alone) {
        Outcome o = Run({c.target});
        EXPECT_FALSE(o.trace.dispatchRow.has_value()) << c.target;
        EXPECT_EQ(o.trace.result, c.result) << c.target;
        EXPECT_EQ(o.out, "") << c.target;
        EXPECT_EQ(o.exitStatus, c.exitStatus) << c.target;
    }
}

// Pairs a local command with the single argument that selects it, listed in the order in which the
// commands win.
struct LocalArgument {
    LocalCommand command;
    const char* argument;
};

// Runs in-process never switch the log on: it would be written beside the test.
const LocalArgument kLocalArguments[] = {
    {LocalCommand::DebugSwitch, "/disable_debug"}, {LocalCommand::Version, "/version"}, {LocalCommand::Help, "/help"},
    {LocalCommand::ErrorList, "/error"},           {LocalCommand::License, "/license"},
};

// Each run in a child process of its own: a process that cannot be dumped stays so.
TEST_F(ProgramRunTest, ARunGivenAPasswordCannotBeDumped)
{
    // Read in the parent, because the /version-only case expects the child to keep whatever state
    // the parent already had.
    const bool dumpable = platform::IsProcessDumpable();
    const struct {
        std::vector<std::string> arguments;
        bool dumpableAfter;
    } cases[] = {
        {{"/version"}, dumpable},
        {{"/version", "/password:s3cret"}, false},
        {{"/version", "/secure_transfer_password:s3cret"}, false},
        {{"/version", "/passwrd:s3cret"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        // Forking keeps the parent's dump state unchanged by a run that switches it off; each case
        // starts from the same parent.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Run(c.arguments);
            ::_exit(platform::IsProcessDumpable() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that died from a signal or a failed assertion has no exit code, so it counts as
        // a failure before its code is compared.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.dumpableAfter ? 1 : 0);
    }
}

TEST_F(ProgramRunTest, LocalCommandsComeFirstAndInTheirOrder)
{
    const int count = static_cast<int>(sizeof kLocalArguments / sizeof kLocalArguments[0]);
    for (int first = 0; first < count; ++first) {
        SCOPED_TRACE(kLocalArguments[first].argument);
        // Every local command beats every row, the target and the settings.
        std::vector<std::string> arguments{"/printer:Q", "/save_bin:/data/f.ttf", "/usb_timeout:3000",
                                           "/send_rpk:/data/a.rpk"};
        // Commands are pushed from last to first, so the expected winner comes last on the line.
        // For example, first = 2 gives "/license", "/error", "/help", and Help must win.
        for (int i = count - 1; i >= first; --i) arguments.push_back(kLocalArguments[i].argument);
        Outcome o = Run(arguments);
        ASSERT_TRUE(o.trace.localCommand.has_value());
        EXPECT_EQ(*o.trace.localCommand, kLocalArguments[first].command);
        // No dispatch row is chosen and no operation is called even though a target, both settings
        // rows and "/send_rpk" are given.
        EXPECT_FALSE(o.trace.dispatchRow.has_value());
        EXPECT_FALSE(o.trace.operationCalled);
    }
}

TEST_F(ProgramRunTest, ErrorListIsPrintedWithoutResultLine)
{
    Outcome o = Run({"/error"});
    // The printed text is only the error list, with no result line after it, and the exit status
    // is 0.
    EXPECT_EQ(o.out, kExpectedErrorList);
    EXPECT_EQ(o.exitStatus, 0);
}

TEST_F(ProgramRunTest, DebugSwitchThatCannotBeStoredGives203)
{
    // The system image lies below a plain file: no registry file can be written.
    root_.WriteFile("blocker", "");
    // A plain file named blocker already exists, so no directory can be made below it; both the
    // system and the config location point there, and storing the debug switch fails with 203.
    root_.SetEnv("ZENTAG_SYSTEM", root_.PathOf("blocker/system"));
    root_.SetEnv("XDG_CONFIG_HOME", root_.PathOf("blocker/config"));
    Outcome o = Run({"/enable_debug"});
    EXPECT_EQ(o.trace.result, 203);
    EXPECT_EQ(o.out, "0203\tCannot update debug mode.\n");
    EXPECT_EQ(o.exitStatus, 203);
}

TEST_F(ProgramRunTest, SettingsRowsPrintTheirOwnLineAndSucceed)
{
    // With an address the SNMP library is missing beside this test program (114); a
    // store that worked still ends the run as a success.
    const std::string address = "/ip:" + address_.Text();
    // The expected lines show 500 raised to 2000 and 31 cut to 30, while 3000 and 7 are kept as
    // given; an address or a queue name before the setting does not change the line.
    const struct {
        std::vector<std::string> arguments;
        const char* out;
    } cases[] = {
        {{"/usb_timeout:500"}, "Succeeded. (Set USB Timeout: 2000)\n"},
        {{"/mib_try_count:31"}, "Succeeded. (Set Mib Try Count to 30)\n"},
        {{address, "/usb_timeout:3000"}, "Succeeded. (Set USB Timeout: 3000)\n"},
        {{address, "/mib_try_count:7"}, "Succeeded. (Set Mib Try Count to 7)\n"},
        {{"/printer:Q", "/mib_try_count:7"}, "Succeeded. (Set Mib Try Count to 7)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        Outcome o = Run(c.arguments);
        EXPECT_EQ(o.out, c.out);
        // A stored setting counts as success even when a target was given that could not work by
        // itself.
        EXPECT_EQ(o.trace.result, kResultSuccess);
        EXPECT_EQ(o.exitStatus, 0);
    }
}

TEST_F(ProgramRunTest, SettingsThatCannotBeStoredGive204)
{
    root_.WriteFile("blocker", "");
    // The data location sits below the plain file, so storing either setting fails with 204 and
    // its own line.
    root_.SetEnv("XDG_DATA_HOME", root_.PathOf("blocker/data"));
    for (const char* argument : {"/usb_timeout:3000", "/mib_try_count:3"}) {
        Outcome o = Run({argument});
        EXPECT_EQ(o.trace.result, 204) << argument;
        EXPECT_EQ(o.out, "0204\tCannot update local setting file.\n") << argument;
    }
}

// A row's option prefix and whether the row refuses a long path.
struct LengthCase {
    const char* prefix; // option text before the path
    bool checked;       // the row refuses a path of more than 259 characters
};

TEST_F(ProgramRunTest, PathLengthCheckOfTheRows)
{
    const LengthCase cases[] = {
        {"/save_bin:", true},
        {"/send_tqz:", true},
        {"/send_tq3:", true},
        {"/send_client_certificate:", true},
        {"/send_ca_certificate:", true},
        {"/send_rpk:", true},
        {"/send_bin:", true},
        {"/send_csv:", true},
        {"/send_font:", true},
        {"/remove_client_certificate:", true},
        {"/remove_ca_certificate:", true},
        {"/save_rpk:", true},
        {"/remove_font:", false},
    };
    for (const LengthCase& c : cases) {
        // Each length is tried on both sides of the limit: 259 must pass, 260 is one too many, and
        // 5000 is far past the limit.
        for (std::size_t length : {259u, 260u, 5000u}) {
            SCOPED_TRACE(std::string(c.prefix) + " " + std::to_string(length));
            // The leading slash plus length - 1 copies of 'p' make a path of exactly length
            // characters, e.g. 260 gives "/" and 259 'p's.
            const std::string path = "/" + std::string(length - 1, 'p');
            Outcome o = Run({"/printer:Q", c.prefix + path});
            // "/remove_font:" is never refused for length, so its operation is always called;
            // every other row refuses any path longer than 259 with 103 and the too-long line.
            const bool refused = c.checked && length > 259;
            EXPECT_EQ(o.trace.operationCalled, !refused);
            if (refused) {
                EXPECT_EQ(o.trace.result, 103);
                EXPECT_EQ(o.out, kTooLongLine);
            }
        }
    }
}

TEST_F(ProgramRunTest, QueueNameLongerThan259EndsTheRunWith103)
{
    // A queue name of 259 characters still reaches the operation.
    Outcome longest = Run({"/printer:" + std::string(259, 'q'), "/get_devicename"});
    EXPECT_TRUE(longest.trace.operationCalled);

    // One character more ends the run with 103 before any dispatch row is chosen.
    Outcome tooLong = Run({"/printer:" + std::string(260, 'q'), "/get_devicename"});
    EXPECT_FALSE(tooLong.trace.dispatchRow.has_value());
    EXPECT_EQ(tooLong.trace.result, 103);
    EXPECT_EQ(tooLong.out, kTooLongLine);
}

TEST_F(ProgramRunTest, WarningLineComesBeforeTheWritingCommandsOnly)
{
    const struct {
        const char* argument;
        bool warned;
    } cases[] = {
        {"/send_tqz:/data/a.tqz", true},
        {"/send_tq3:/data/a.tq3", true},
        {"/send_client_certificate:/data/c.p12", true},
        {"/send_ca_certificate:/data/c.pem", true},
        {"/send_rpk:/data/a.rpk", true},
        {"/send_csv:/data/a.csv", true},
        {"/send_font:/data/a.ttf", true},
        {"/send_multiple_files:/data/a.rpk,/data/b.bin", true},
        {"/remove_font:*", true},
        {"/send_bin:/data/a.bin", false},
        {"/remove_client_certificate:1", false},
        {"/remove_ca_certificate:1", false},
        {"/reboot", false},
        {"/get_devicename", false},
        {"/get_fonts", false},
        {"/save_rpk:/data/a.bin", false},
        {"/read_buffer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        Outcome o = Run({"/printer:Q", c.argument});
        // A warned command must print the warning line first; any other command must print no
        // warning text at all.
        const std::string warning = c.warned ? kWarningLine : "";
        ASSERT_GE(o.out.size(), warning.size());
        EXPECT_EQ(o.out.substr(0, warning.size()), warning);
        // Starting the search after the expected warning means a warned run may print it only
        // once, and an unwarned run may not print it anywhere.
        EXPECT_EQ(o.out.find("DON'T TURN OFF", warning.size()), std::string::npos);
        // The result line follows.
        EXPECT_EQ(o.out.substr(warning.size()), GetResultMessage(o.trace.result) + "\n");
    }
}

TEST_F(ProgramRunTest, DeviceCommandsStopAtATargetThatCannotWork)
{
    // Every device command reaches its operation, which stops at the status object's
    // readiness: a queue that does not exist is not available (300); an address's
    // SNMP object finds no library beside this test program (114). The settings rows
    // and the two saves need no printer, the file list is checked before its
    // operation, and the operations that go on without the SNMP library refuse an
    // address on their own.
    for (const RowArgument& row : kRowArguments) {
        // These five rows are skipped: the two settings rows and the two saves need no printer,
        // and the file list is checked before its operation runs.
        switch (row.row) {
        case DispatchRow::UsbTimeout:
        case DispatchRow::MibTryCount:
        case DispatchRow::SaveBin:
        case DispatchRow::SaveRpk:
        case DispatchRow::SendMultipleFiles:
            continue;
        default:
            break;
        }
        SCOPED_TRACE(row.argument);
        Outcome queue = Run({"/printer:NoSuchQueue", row.argument});
        EXPECT_TRUE(queue.trace.operationCalled);
        EXPECT_EQ(queue.trace.result, 300);
        // The exit status keeps only the low byte of the result, so 300 becomes 300 & 0xFF = 44.
        EXPECT_EQ(queue.exitStatus, 300 & 0xFF);

        // These rows refuse an address by themselves, so they do not give 114 and get no address
        // run here.
        const bool goesOnWithout114 =
            row.row == DispatchRow::SendTqz || row.row == DispatchRow::SendTq3 || row.row == DispatchRow::SendFont ||
            row.row == DispatchRow::RemoveFont || row.row == DispatchRow::GetFonts ||
            row.row == DispatchRow::SendClientCertificate || row.row == DispatchRow::SendCaCertificate ||
            row.row == DispatchRow::RemoveClientCertificate || row.row == DispatchRow::RemoveCaCertificate ||
            row.row == DispatchRow::GetClientCertificates || row.row == DispatchRow::GetCaCertificates ||
            row.row == DispatchRow::ReadBuffer;
        if (goesOnWithout114) continue;
        Outcome address = Run({"/ip:" + address_.Text(), row.argument});
        EXPECT_EQ(address.trace.result, 114);
        EXPECT_EQ(address.exitStatus, 114);
    }
}

TEST_F(ProgramRunTest, FileListProblemsEndTheRunBeforeTheWarning)
{
    // Only the first case uses this file, which holds one CRLF-ended line; the missing.csv case
    // names a file that is never written.
    root_.WriteFile("lists/files.txt", "/data/a.rpk\r\n");
    const struct {
        std::string value;
        ResultCode result;
    } cases[] = {
        {root_.PathOf("lists/files.txt"), 106},
        {root_.PathOf("lists/missing.csv"), 108},
        {"/data/a.rpk," + std::string(300, 'x'), 103},
    };
    for (const auto& c : cases) {
        Outcome o = Run({"/printer:Q", "/send_multiple_files:" + c.value});
        EXPECT_EQ(o.trace.result, c.result) << c.value;
        EXPECT_FALSE(o.trace.operationCalled);
        // Only the result line is printed, so the warning that "/send_multiple_files" would
        // otherwise print never appears.
        EXPECT_EQ(o.out, GetResultMessage(c.result) + "\n");
    }
}

TEST_F(ProgramRunTest, RefusedCommandLines)
{
    const struct {
        std::vector<std::string> arguments;
        const char* printed;
        int exitStatus;
    } cases[] = {
        {{"/bogus"}, "0101\tInclude unsupported command, please see /help.\n", 101},
        {{"/help", "/IP:10.0.0.1"}, "0101\tInclude unsupported command, please see /help.\n", 101},
        {{"/usb_timeout:5s"}, "0000\tInternal system error.\n", 1},
        {{"/font_index:abc", "/get_fonts"}, "0118\tThe specified index value is invalid.\n", 118},
        // An empty argument is refused as an argument that is no option.
        {{"/help", ""}, "0101\tInclude unsupported command, please see /help.\n", 101},
    };
    for (const auto& c : cases) {
        Outcome o = Run(c.arguments);
        // Every one of these command lines fails while it is being parsed, so the trace marks it
        // as not parsed before any command or row can run.
        EXPECT_FALSE(o.trace.parsed);
        EXPECT_EQ(o.out, c.printed);
        EXPECT_EQ(o.exitStatus, c.exitStatus);
    }
}

} // namespace
