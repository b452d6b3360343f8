// End-to-end runs of the program for the local commands of the utilities: the
// debug switch and log, the settings rows, the texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <future>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ExpectedUsage.h"
#include "LogLines.h"
#include "ZentagTest.h"

namespace {

using harness::Describe;
using harness::RunResult;

// Matches the stamp that opens each log line, such as "2024/01/31 09:05:07 " with its trailing
// space: 4+1+2+1+2+1+2+1+2+1+2+1 = 20 characters, the width that later checks cut off with
// substr(0, 20).
const std::string kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

// Runs only the program itself, with no simulator, since the commands under test touch nothing but
// local files.
class UtilitiesE2ETest : public harness::ZentagTest {
protected:
    std::string SettingsFile() { return Root().DataDir() + "/Tarvell/Zentag/Zentag_Settings.json"; }
    std::string Log() { return Root().ReadFile(Root().DebugDir() + "/log.txt"); }

    // Starts all runs together and waits for every one of them.
    std::vector<RunResult> RunAtOnce(const std::vector<std::vector<std::string>>& runs)
    {
        // Each thread writes only its own slot, so the results need no lock.
        std::vector<RunResult> results(runs.size());
        // Every thread spins on this flag until all of them exist, so the runs start as close
        // together as the scheduler allows instead of one after another as threads are made.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < runs.size(); ++i) {
            // The index is captured by value because the loop variable changes; the rest is
            // captured by reference and lives until the joins below.
            threads.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                results[i] = RunZentag(runs[i]);
            });
        }
        go.store(true);
        // Every thread is joined before returning, so none still refers to `results` or `go` once
        // they go out of scope.
        for (std::thread& t : threads) t.join();
        return results;
    }
};

TEST_F(UtilitiesE2ETest, DebugSwitchLogsWholeRunsWithMaskedPasswords)
{
    CopyProgramFolder();
    // With the switch never set, turning it off still reports success.
    Expect({"/disable_debug"}, 0, "Succeeded.\n"); // never set: off already
    Expect({"/mib_try_count:5"}, 0, "Succeeded. (Set Mib Try Count to 5)\n");
    EXPECT_FALSE(Root().Exists(Root().DebugDir())) << "nothing is written while the switch is off";

    Expect({"/enable_debug"}, 0, "Succeeded.\n");
    // The switch is stored as a dword of 1 in the user's registry file of the test root.
    EXPECT_NE(Root().ReadFile("system/HKCU.reg").find("\"EnableDebug\"=dword:00000001"), std::string::npos);
    // The run whose log is checked below; both password values must show up only as ***.
    Expect({"/usb_timeout:3000", "/password:Hidden-1", "/secure_transfer_password:Hidden-2"}, 0,
           "Succeeded. (Set USB Timeout: 3000)\n");
    Expect({"/disable_debug"}, 0, "Succeeded.\n");
    Expect({"/disable_debug"}, 0, "Succeeded.\n");

    // The framing line of 49 dashes that opens and closes each run's block in the log.
    const std::string dashes(49, '-');
    const std::string log = Log();
    // The run of /usb_timeout, from its start lines to its end lines.
    std::regex run(kStamp + dashes + "\n" + kStamp + "Start\n" + kStamp + dashes + "\n" + kStamp +
                   "Command Args count = 4\n" + kStamp + "  00: [^\n]*/Zentag\n" + kStamp +
                   "  01: /usb_timeout:3000\n" + kStamp + "  02: /password:\\*\\*\\*\n" + kStamp +
                   "  03: /secure_transfer_password:\\*\\*\\*\n" + "(" + kStamp + "[^\n]*\n)*" + kStamp + dashes +
                   "\n" + kStamp + "End\\.\n" + kStamp + dashes + "\n");
    // The block must hold a count of 4 (the program path plus three arguments), the two passwords
    // masked, any number of other stamped lines, then the closing frame.
    EXPECT_TRUE(std::regex_search(log, run)) << log;
    // No piece of either password may appear anywhere in the log, not just in the argument lines.
    EXPECT_EQ(log.find("Hidden-"), std::string::npos) << log;
    // Every line of the log is stamped and ends with CR LF.
    std::regex line(kStamp + "[^\n]*\n");
    size_t lines = 0;
    // sregex_iterator skips text between matches, so the summed match lengths equal the log's size
    // only when the stamped lines cover every byte with nothing left over.
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        lines += static_cast<size_t>(it->length());
    }
    EXPECT_EQ(lines, log.size()) << log;
}

TEST_F(UtilitiesE2ETest, RunsAtTheSameTimeNeverMixTheirLogEntriesInsideALine)
{
    CopyProgramFolder();
    Expect({"/enable_debug"}, 0, "Succeeded.\n");
    // 12 runs at once, repeated over 4 rounds: 48 runs writing into the same log.
    constexpr int kRuns = 12;
    constexpr int kRounds = 4;
    // Long arguments of each run's own digits: a piece of another run in a line shows.
    std::vector<std::vector<std::string>> runs;
    // The parts after the 20-character stamp that any run may write; a count of 5 is the program
    // path, /error and three /font_index arguments.
    std::set<std::string> expected = {
        std::string(49, '-'),     "Start",        "End.",          "Command Args count = 5",
        "  00: " + ProgramPath(), "  01: /error", "Parse - /error"};
    for (int run = 0; run < kRuns; ++run) {
        std::vector<std::string> arguments{"/error"};
        for (int i = 0; i < 3; ++i) {
            std::string digits;
            while (digits.size() < 1500) digits += std::to_string(10 + run * 3 + i);
            arguments.push_back("/font_index:" + digits);
            // Indexes 02 to 04, since 00 is the program path and 01 is /error.
            expected.insert("  0" + std::to_string(i + 2) + ": " + arguments.back());
            expected.insert("Parse - " + arguments.back());
        }
        runs.push_back(arguments);
    }
    for (int round = 0; round < kRounds; ++round) {
        for (const RunResult& r : RunAtOnce(runs)) {
            ASSERT_TRUE(r.exited) << Describe(r);
            EXPECT_EQ(r.exitStatus, 0) << Describe(r);
        }
    }
    const std::regex stamp(kStamp);
    size_t entries = 0;
    for (const std::string& line : testsupport::LogLines(Log())) {
        // A line shorter than the stamp cannot hold one; ASSERT stops before substr(20) is taken.
        ASSERT_GE(line.size(), 20u) << line;
        EXPECT_TRUE(std::regex_match(line.substr(0, 20), stamp)) << line.substr(0, 200);
        // Any line whose body is not in the set must be a mix of runs; its start and end are
        // shown, because the whole line is over 1500 characters.
        if (expected.count(line.substr(20)) == 0) {
            ADD_FAILURE() << "a line no run wrote: " << line.substr(0, 200) << " ... "
                          << line.substr(line.size() > 200 ? line.size() - 200 : 0);
        } else if (line.find("/font_index:") != std::string::npos) {
            ++entries;
        }
    }
    // At least one long line must have been seen, so the checks above did not pass on an empty
    // log.
    EXPECT_GT(entries, 0u);
}

TEST_F(UtilitiesE2ETest, UnwritableDebugFolderLosesTheLogButNotTheRun)
{
    // A regular file where the debug folder belongs makes the log impossible to write.
    Root().WriteFile(Root().DebugDir(), "a file in the way");
    Expect({"/enable_debug"}, 0, "Succeeded.\n");
    Expect({"/usb_timeout:3000"}, 0, "Succeeded. (Set USB Timeout: 3000)\n");
    // The file in the way is left exactly as it was.
    EXPECT_EQ(Root().ReadFile(Root().DebugDir()), "a file in the way");
}

TEST_F(UtilitiesE2ETest, AStoreThatCannotBeWrittenNamesTheFileAndWhy)
{
    // Things in the way that no permission lifts (the tests may run as root).
    Root().WriteFile(Root().DataDir() + "/Tarvell", "a file where a folder belongs");
    // A dangling link in place of the registry file: saving through it fails with "No such file or
    // directory" even for root.
    ASSERT_EQ(::symlink(Root().PathOf("gone/HKCU.reg").c_str(), Root().PathOf("system/HKCU.reg").c_str()), 0);
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string line;
    } cases[] = {
        {{"/usb_timeout:3000"}, 204, "Zentag: cannot save " + SettingsFile() + ": Not a directory\n"},
        {{"/enable_debug"},
         203,
         "Zentag: cannot save " + Root().PathOf("system/HKCU.reg") + ": No such file or directory\n"},
    };
    // Each store fails with its own status, 204 for the settings file and 203 for the registry
    // file, and with exactly one error line naming the path and the system's reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const RunResult r = RunZentag(c.arguments);
        ASSERT_TRUE(r.exited) << Describe(r);
        EXPECT_EQ(r.exitStatus, c.status) << Describe(r);
        EXPECT_EQ(r.err, c.line);
    }
}

TEST_F(UtilitiesE2ETest, TheLogIsTheUsersOwnWhateverTheProgramFolder)
{
    // An installed program folder that its user may not write into.
    const std::string& folder = CopyProgramFolder();
    // The program folder is made read-only, so the log has to go to the user's state folder.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const struct {
        const char* what;
        std::string stateHome; // empty: unset
        std::string debugFolder;
    } cases[] = {
        {"XDG_STATE_HOME", Root().Path() + "/state", Root().Path() + "/state/zentag/Zentag_debug"},
        {"HOME alone", "", Root().HomeDir() + "/.local/state/zentag/Zentag_debug"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Case two removes the variable, so the folder falls back to .local/state under HOME.
        if (c.stateHome.empty()) {
            Root().UnsetEnv("XDG_STATE_HOME");
        } else {
            Root().SetEnv("XDG_STATE_HOME", c.stateHome);
        }
        const std::string& debugFolder = c.debugFolder;
        Expect({"/enable_debug"}, 0, "Succeeded.\n");
        Expect({"/usb_timeout:3000"}, 0, "Succeeded. (Set USB Timeout: 3000)\n");
        EXPECT_NE(Root().ReadFile(debugFolder + "/log.txt").find("  01: /usb_timeout:3000\n"), std::string::npos);
        // Checks both the debug folder and its parent, taken up to the last '/'
        // (".../state/zentag/Zentag_debug" gives ".../state/zentag"), for mode 0700.
        for (const std::string& path : {debugFolder, debugFolder.substr(0, debugFolder.rfind('/'))}) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << path;
        }
        struct stat st {};
        ASSERT_EQ(::stat((debugFolder + "/log.txt").c_str(), &st), 0);
        // The log itself is readable and writable by its owner only.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // The switch stays in the user's registry file.
        EXPECT_NE(Root().ReadFile("system/HKCU.reg").find("\"EnableDebug\"=dword:00000001"), std::string::npos);
        // The switch is turned off again before the next case enables it.
        Expect({"/disable_debug"}, 0, "Succeeded.\n");
    }
    // Nothing was created in the read-only program folder in either case.
    EXPECT_FALSE(Root().Exists(folder + "/Zentag_debug"));
    ::chmod(folder.c_str(), 0755);
}

TEST_F(UtilitiesE2ETest, SettingsRowsStoreTheClampedValues)
{
    // 500 is raised to the lowest accepted time-out, 2000, and the file also gets the try count's
    // value of 2.
    Expect({"/usb_timeout:500"}, 0, "Succeeded. (Set USB Timeout: 2000)\n");
    EXPECT_EQ(Root().ReadFile(SettingsFile()), "{\n\t\"usb_timeout\":\t2000,\n\t\"SNMPTryCount\":\t2\n}");
    // 99 is lowered to the highest accepted try count, 30, while the stored time-out stays.
    Expect({"/mib_try_count:99"}, 0, "Succeeded. (Set Mib Try Count to 30)\n");
    EXPECT_EQ(Root().ReadFile(SettingsFile()), "{\n\t\"usb_timeout\":\t2000,\n\t\"SNMPTryCount\":\t30\n}");
}

TEST_F(UtilitiesE2ETest, CorruptSettingsAreReplacedByDefaultsWithTheNewValue)
{
    // Truncated JSON cannot be parsed, so its 8000 is dropped in favour of the default 5000 rather
    // than kept.
    Root().WriteFile(SettingsFile(), "{\"usb_timeout\": 8000,");
    Expect({"/mib_try_count:4"}, 0, "Succeeded. (Set Mib Try Count to 4)\n");
    EXPECT_EQ(Root().ReadFile(SettingsFile()), "{\n\t\"usb_timeout\":\t5000,\n\t\"SNMPTryCount\":\t4\n}");
}

TEST_F(UtilitiesE2ETest, StoresAtTheSameTimeKeepEveryOtherValue)
{
    Root().WriteFile(SettingsFile(), "{\"usb_timeout\": 7777, \"Extra\": \"keep me\", \"SNMPTryCount\": 2}");
    // The unknown key keeps its place between the two rows the program writes.
    const std::regex file(
        "\\{\n\t\"usb_timeout\":\t(\\d+),\n\t\"Extra\":\t\"keep me\",\n\t\"SNMPTryCount\":\t(\\d+)\n\\}");
    constexpr int kRuns = 12;
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Half the runs store a try count, half a time-out; each round has values of
        // its own, so a store that undid another one shows.
        std::vector<std::vector<std::string>> runs;
        std::set<int> counts, timeouts;
        for (int i = 0; i < kRuns; ++i) {
            if (i % 2 == 0) {
                // Even rounds use counts 3 to 8 and odd rounds 17 to 22, so two rounds in a row
                // never share a count; all stay below the cap of 30.
                const int count = (round % 2 == 0 ? 3 : 17) + i / 2;
                counts.insert(count);
                runs.push_back({"/mib_try_count:" + std::to_string(count)});
            } else {
                // Odd i gives 2001 to 2011 in round 0 and 2901 to 2911 in round 9: unique per
                // round and above the 2000 floor, so the output echoes them unclamped.
                const int ms = 2000 + 100 * round + i;
                timeouts.insert(ms);
                runs.push_back({"/usb_timeout:" + std::to_string(ms)});
            }
        }
        const std::vector<RunResult> results = RunAtOnce(runs);
        for (size_t i = 0; i < results.size(); ++i) {
            ASSERT_TRUE(results[i].exited) << Describe(results[i]);
            EXPECT_EQ(results[i].exitStatus, 0) << Describe(results[i]);
            const std::string value = runs[i][0].substr(runs[i][0].find(':') + 1);
            // The echoed value equals the argument's, which holds only because none of these
            // values is clamped.
            EXPECT_EQ(results[i].out, i % 2 == 0 ? "Succeeded. (Set Mib Try Count to " + value + ")\n"
                                                 : "Succeeded. (Set USB Timeout: " + value + ")\n");
        }
        const std::string text = Root().ReadFile(SettingsFile());
        std::smatch m;
        // The file must still parse in its full form, Extra included, after twelve concurrent
        // rewrites.
        ASSERT_TRUE(std::regex_match(text, m, file)) << text;
        // Both surviving values must come from this round; a store that wrote back a copy it read
        // before another store's write would leave a value from an earlier round.
        EXPECT_EQ(timeouts.count(std::stoi(m[1].str())), 1u) << text;
        EXPECT_EQ(counts.count(std::stoi(m[2].str())), 1u) << text;
    }
}

TEST_F(UtilitiesE2ETest, AStoreWaitsWhileAnotherOneHoldsTheSettings)
{
    Root().WriteFile(SettingsFile(), "{\"usb_timeout\": 7777}");
    // Another store has taken the settings' lock and is about to write.
    const int lock = ::open((SettingsFile() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::future<RunResult> run = std::async(std::launch::async, [this] { return RunZentag({"/mib_try_count:9"}); });
    // Two seconds pass while the lock is held; the run must still be waiting by then.
    const bool endedWhileHeld = run.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // Written while the lock is still held, so the waiting store has to read these contents only
    // after the lock is released.
    Root().WriteFile(SettingsFile(), "{\"usb_timeout\": 3000, \"Extra\": 1}");
    ::close(lock);

    const RunResult r = run.get();
    EXPECT_FALSE(endedWhileHeld) << Describe(r);
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.exitStatus, 0) << Describe(r);
    // The waiting store read what the other one wrote, and kept it.
    EXPECT_EQ(Root().ReadFile(SettingsFile()),
              "{\n\t\"usb_timeout\":\t3000,\n\t\"Extra\":\t1,\n\t\"SNMPTryCount\":\t9\n}");
}

TEST_F(UtilitiesE2ETest, PasswordsAreGoneFromTheCommandLineOfARunningProgram)
{
    // The store waits for the settings' lock, which this test holds until it has seen
    // the running program's command line without the passwords: a program that never
    // clears them waits out its turn and fails. The command line is read as another
    // user reads it; the program's own folders in /proc are closed to the test once it
    // is not dumpable, unless the test runs as root.
    Root().WriteFile(SettingsFile(), "{}");
    // The lock path is built from the data folder with every symlink resolved.
    const std::string lockPath =
        std::filesystem::canonical(Root().DataDir()).string() + "/Tarvell/Zentag/" + "Zentag_Settings.json.lock";
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::string cleared;
    std::string last;
    harness::ZentagRunOptions options;
    // Called over and over while the program runs; once the lock is released, `lock` is -1 and
    // each later call returns at once.
    options.whileRunning = [&](pid_t pid, const std::string&, const std::string&) {
        if (lock < 0) return;
        std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        // cmdline holds the arguments separated by NUL bytes.
        const std::string commandLine((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Before its exec the child still shows this test's command line.
        if (commandLine.find("/mib_try_count:9") == std::string::npos) return;
        // Kept only for the failure message in case the passwords never disappear.
        last = commandLine;
        if (commandLine.find("Sekrit") != std::string::npos) return;
        // The passwords are gone while the store still waits, so the lock is released and the run
        // can finish.
        cleared = commandLine;
        ::close(lock);
        lock = -1;
    };
    const RunResult r =
        RunZentag({"/mib_try_count:9", "/password:Sekrit-one", "/secure_transfer_password:Sekrit-two"}, options);
    // Reached with the lock still held only when no cleared command line was ever seen.
    if (lock >= 0) ::close(lock);
    ASSERT_FALSE(cleared.empty()) << "last seen: " << last << "\n" << Describe(r);

    // The NUL between the arguments shows that the option names remain and only the values after
    // them were removed.
    EXPECT_NE(cleared.find(std::string("/mib_try_count:9") + '\0' + "/password:"), std::string::npos) << cleared;
    EXPECT_NE(cleared.find("/secure_transfer_password:"), std::string::npos) << cleared;
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.exitStatus, 0) << Describe(r);
}

TEST_F(UtilitiesE2ETest, SettingsThatCannotBeWrittenGive204)
{
    // The line on standard output for status 204: the code in four digits, a tab and its text.
    const std::string line = "0204\tCannot update local setting file.\n";
    // A file where the settings folder should be.
    Root().WriteFile(Root().DataDir() + "/Tarvell/Zentag", "in the way");
    const RunResult blocked = RunZentag({"/usb_timeout:3000"});
    EXPECT_EQ(blocked.exitStatus, 204) << Describe(blocked);
    EXPECT_EQ(blocked.out, line);
    EXPECT_EQ(blocked.err, "Zentag: cannot save " + SettingsFile() + ": Not a directory\n");
    // The blocking file is neither removed nor overwritten.
    EXPECT_EQ(Root().ReadFile(Root().DataDir() + "/Tarvell/Zentag"), "in the way");
    // The settings file itself is a folder, or a FIFO: read as no settings (and said
    // so), never replaced.
    for (const bool fifo : {false, true}) {
        // Each pass starts from a fresh tree, so the FIFO case does not inherit the folder left by
        // the first pass.
        harness::RemoveTree(Root().DataDir() + "/Tarvell");
        harness::MakeDirectories(Root().DataDir() + "/Tarvell/Zentag");
        if (fifo)
            ASSERT_EQ(::mkfifo(SettingsFile().c_str(), 0600), 0);
        else
            harness::MakeDirectories(SettingsFile());
        harness::ZentagRunOptions options;
        // A blocking open of the FIFO would never return with no writer, so the run gets a limit
        // instead of hanging the test.
        options.timeout = std::chrono::milliseconds(20000);
        const RunResult r = RunZentag({"/mib_try_count:3"}, options);
        ASSERT_TRUE(r.exited) << Describe(r);
        EXPECT_EQ(r.exitStatus, 204);
        EXPECT_EQ(r.out, line);
        EXPECT_EQ(r.err, "Zentag: " + SettingsFile() + ": it is not a regular file\n");
        struct stat st {};
        ASSERT_EQ(::lstat(SettingsFile().c_str(), &st), 0);
        // lstat shows the path kept its kind: still a FIFO in that pass, and not turned into one
        // in the folder pass.
        EXPECT_EQ(fifo, S_ISFIFO(st.st_mode));
    }
}

TEST_F(UtilitiesE2ETest, HelpVersionAndLicensePrintTheirTexts)
{
    Expect({"/help"}, 0, ExpectedUsage("Zentag"));
    // The version line is the build's version with ".0" appended.
    Expect({"/version"}, 0, "Tarvell Zentag Command Line Tool\n" ZENTAG_TEST_VERSION ".0\n");

    RunResult english = RunZentag({"/license"});
    ASSERT_TRUE(english.exited) << Describe(english);
    EXPECT_EQ(english.exitStatus, 0);
    EXPECT_EQ(english.out.rfind("This program includes the open-source software cJSON", 0), 0u) << english.out;
    EXPECT_NE(english.out.find("Permission is hereby granted, free of charge"), std::string::npos);
    // The last 26 characters are exactly "DEALINGS IN THE SOFTWARE." and its newline.
    EXPECT_EQ(english.out.substr(english.out.size() - 26), "DEALINGS IN THE SOFTWARE.\n");
    // Every UI language gets the one English notice.
    for (const char* lang : {"de_DE.UTF-8", "ja_JP.UTF-8"}) {
        // LANG stays set in the test root for every later run in this loop.
        Root().SetEnv("LANG", lang);
        Expect({"/license"}, 0, english.out);
    }
}

} // namespace
