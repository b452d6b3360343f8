/*
 * Checks the debug log. A per-user hive value decides whether log lines and data dumps are written
 * at all. Log lines are stamped with the time and cut to a limit, while long entries are written
 * whole. Dumps go to files named after the moment they were made, waiting on the clock or moving
 * past names already taken so that no file is overwritten. Files and folders are private to the
 * user, a full disk or a planted name at the log path leaves nothing broken, and the folder sits
 * under the user's state folder. The log path is kept once it has been found, so cases that change
 * the setup reset it first.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProgramTestRoot.h"
#include "UtilitiesFixture.h"
#include "common/DebugLog.h"
#include "platform/process/Clock.h"

namespace {

using DebugLogTest = UtilitiesTest;

// Each hive case below is this key line followed by one value line.
const char* const kKey = testsupport::kProgramKeyLine;

// "YYYY/MM/DD hh:mm:ss "
const std::string kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

// Any nonzero value enables logging, and key and value names match in any letter case. Data longer
// than 4 bytes is refused, which leaves logging off.
TEST_F(DebugLogTest, SwitchStatesDecideWhetherAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::string hive; // empty: no hive file at all
        bool enabled;
    } cases[] = {
        {"no hive file", "", false},
        {"key without value", std::string(kKey), false},
        {"dword 0", std::string(kKey) + "\"EnableDebug\"=dword:00000000\n", false},
        {"dword 1", std::string(kKey) + "\"EnableDebug\"=dword:00000001\n", true},
        {"dword 7", std::string(kKey) + "\"EnableDebug\"=dword:00000007\n", true},
        {"other letter case",
         "[HKEY_CURRENT_USER\\software\\TARVELL INDUSTRIES, LTD.\\zentag configuration command "
         "line tool]\n\"enabledebug\"=dword:00000001\n",
         true},
        {"value too long for 4 bytes", std::string(kKey) + "\"EnableDebug\"=hex:01,00,00,00,00\n", false},
        // Shorter data is read as the low bytes of the 4-byte value.
        {"two zero bytes", std::string(kKey) + "\"EnableDebug\"=hex:00,00\n", false},
        {"three bytes, the last set", std::string(kKey) + "\"EnableDebug\"=hex:00,00,01\n", true},
        {"four bytes, the last set", std::string(kKey) + "\"EnableDebug\"=hex:00,00,00,80\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the folder and the kept path makes each case start with no log folder and read
        // the switch afresh.
        harness::RemoveTree(DebugFolder());
        ResetDebugLogPathForTesting();
        if (c.hive.empty())
            harness::RemoveTree(Root().SystemDir() + "/HKCU.reg");
        else
            WriteUserHive(c.hive);
        EXPECT_EQ(IsDebugEnabled(), c.enabled);
        WriteDebugLog("line %d", 1);
        uint8_t bytes[2] = {1, 2};
        DumpDebugData("FromMIB.bin", bytes, 2);
        if (c.enabled) {
            EXPECT_TRUE(Root().Exists(DebugFolder() + "/log.txt"));
            // One log.txt and one dump file make two entries.
            EXPECT_EQ(ListFolder(DebugFolder()).size(), 2u);
        } else {
            EXPECT_FALSE(Root().Exists(DebugFolder()));
        }
    }
}

TEST_F(DebugLogTest, SetDebugModeWritesTheSwitchAndDisablingAnUnsetSwitchSucceeds)
{
    // 1 means the hive was written. Any argument other than "Disable" enables logging, as "Other"
    // shows, and disabling removes only the value while keeping the key.
    EXPECT_EQ(SetDebugMode("Disable"), 1); // never set: off already
    EXPECT_FALSE(IsDebugEnabled());

    EXPECT_EQ(SetDebugMode("Enable"), 1);
    EXPECT_TRUE(IsDebugEnabled());
    std::string hive = UserHive();
    EXPECT_NE(hive.find("Zentag Configuration Command Line Tool]"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"EnableDebug\"=dword:00000001"), std::string::npos) << hive;

    EXPECT_EQ(SetDebugMode("Other"), 1);
    EXPECT_TRUE(IsDebugEnabled());

    EXPECT_EQ(SetDebugMode("Disable"), 1);
    EXPECT_FALSE(IsDebugEnabled());
    hive = UserHive();
    EXPECT_EQ(hive.find("EnableDebug"), std::string::npos) << hive;
    EXPECT_NE(hive.find("Zentag Configuration Command Line Tool]"), std::string::npos) << "the key stays";
}

TEST_F(DebugLogTest, SetDebugModeReportsARegistryThatCannotBeWritten)
{
    // A folder where the hive file should be: no write can replace it.
    harness::MakeDirectories(Root().SystemDir() + "/HKCU.reg/blocked");
    EXPECT_EQ(SetDebugMode("Enable"), 0);
}

// Each line is a 20-character stamp followed by the text. The 600-character line is cut to 490
// characters and keeps its line end. A null format writes nothing, which is why the pattern holds
// only three lines.
TEST_F(DebugLogTest, LinesAreStampedAndKeepTheirLineEndWhenCut)
{
    EnableDebugSwitch();
    WriteDebugLog("Command Args count = %d", 3);
    WriteDebugLog("%s", std::string(600, 'x').c_str());
    WriteDebugLog("%s", "100% literal %s");
    WriteDebugLog(nullptr);
    std::string log = Root().ReadFile(DebugFolder() + "/log.txt");
    std::regex expected(kStamp + "Command Args count = 3\n" + kStamp + std::string(490, 'x') + "\n" + kStamp +
                        "100% literal %s\n");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST_F(DebugLogTest, CutNeverSplitsAMultiByteCharacter)
{
    EnableDebugSwitch();
    // 489 ASCII characters, then a 2-byte character that would straddle the cut.
    std::string text = std::string(489, 'a') + "\xC3\xA9" + "tail";
    WriteDebugLog("%s", text.c_str());
    std::string log = Root().ReadFile(DebugFolder() + "/log.txt");
    // 20 stamp characters, 489 'a's and a line end. The two-byte character would have ended past
    // the 490-byte limit, so it is dropped whole rather than cut in half.
    ASSERT_EQ(log.size(), 20u + 489u + 1u);
    EXPECT_EQ(log.substr(20), std::string(489, 'a') + "\n");
}

// Long entries are not used as formats and are never cut. An empty entry still writes a stamp and
// a line end.
TEST_F(DebugLogTest, LongEntriesAreOneLineOfAnyLengthWrittenAsText)
{
    EnableDebugSwitch();
    std::string text;
    for (int i = 0; i < 1200; ++i) text += static_cast<char>('A' + i % 26);
    WriteDebugLogLong(text.c_str());
    WriteDebugLogLong("%s and %d stay as they are");
    WriteDebugLogLong("");
    WriteDebugLog("after");
    std::string log = Root().ReadFile(DebugFolder() + "/log.txt");
    std::regex expected(kStamp + text + "\n" + kStamp + "%s and %d stay as they are\n" + kStamp + "\n" + kStamp +
                        "after\n");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

// Dump names are the date, the time, the millisecond and the given name, joined by underscores.
// The fake clock reads millisecond 123, and the file holds exactly the bytes passed in.
TEST_F(DebugLogTest, DumpHoldsExactlyTheBytesUnderATimestampedName)
{
    EnableDebugSwitch();
    platform::FakeClock clock;
    platform::ScopedClockOverride useFake(clock);
    const uint8_t bytes[] = {0x1B, 0x69, 0x61, 0x01, 0x00, 0xFF};
    DumpDebugData("To9100Printer.bin", bytes, sizeof bytes);
    EXPECT_TRUE(clock.Sleeps().empty()) << "the first dump has no name to keep apart from";
    std::vector<std::string> files = ListFolder(DebugFolder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(\d{8}_\d{6}_123_To9100Printer\.bin)"))) << files[0];
    EXPECT_EQ(Root().ReadFile(DebugFolder() + "/" + files[0]), std::string("\x1B\x69\x61\x01\x00\xFF", 6));
}

// The fake clock moves only when something sleeps. So each dump after the first finds its
// millisecond taken, sleeps 1 ms and gets 124, 125 and 126. Advance(5) then moves from 126 to 131,
// where no sleep is needed.
TEST_F(DebugLogTest, DumpsInOneMillisecondWaitOnlyForTheNextAndAllAreKept)
{
    EnableDebugSwitch();
    // The fake clock stands still unless something sleeps: every dump finds the
    // millisecond of the one before it.
    platform::FakeClock clock;
    platform::ScopedClockOverride useFake(clock);
    const char* const contents[] = {"first", "second", "third", "fourth"};
    for (const char* content : contents) DumpDebugData("ToUSBPrinter.bin", content, static_cast<int>(strlen(content)));
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1, 1, 1})) << "each waits 1 ms, until the next millisecond";
    clock.Advance(5);
    DumpDebugData("FromUSBPrinter.bin", "later", 5);
    EXPECT_EQ(clock.Sleeps().size(), 3u) << "a dump in a millisecond of its own does not wait";

    const std::vector<std::string> files = ListFolder(DebugFolder());
    ASSERT_EQ(files.size(), 5u);
    // Sorted by name: the milliseconds 123 to 126, then 131.
    const char* const millis[] = {"_123_", "_124_", "_125_", "_126_", "_131_"};
    for (size_t i = 0; i < files.size(); ++i) {
        // Index 15 of a name is the underscore after the time, so these 5 characters are the
        // millisecond between its two underscores.
        EXPECT_EQ(files[i].substr(15, 5), millis[i]) << files[i];
        EXPECT_EQ(Root().ReadFile(DebugFolder() + "/" + files[i]), i < 4 ? contents[i] : "later");
    }
}

// Names for 124 and 125 are planted as if another run had made them. The new dump waits out
// millisecond 123 and then skips both taken names. It lands on 126 and leaves the three existing
// files untouched.
TEST_F(DebugLogTest, ANameAnotherRunTookMovesTheDumpOnNotAway)
{
    EnableDebugSwitch();
    platform::FakeClock clock;
    platform::ScopedClockOverride useFake(clock);
    // Another run dumped in this millisecond and the next one.
    DumpDebugData("ResultRPK.bin", "probe", 5);
    const std::string probe = ListFolder(DebugFolder()).at(0);
    const std::string taken123 = probe;
    std::string taken124 = probe;
    // Index 16 starts the three millisecond digits of the dump name.
    taken124.replace(16, 3, "124");
    std::string taken125 = probe;
    taken125.replace(16, 3, "125");
    Root().WriteFile(DebugFolder() + "/" + taken124, "other run");
    Root().WriteFile(DebugFolder() + "/" + taken125, "other run");
    DumpDebugData("ResultRPK.bin", "mine", 4);

    const std::vector<std::string> files = ListFolder(DebugFolder());
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(Root().ReadFile(DebugFolder() + "/" + taken123), "probe");
    EXPECT_EQ(Root().ReadFile(DebugFolder() + "/" + taken124), "other run");
    EXPECT_EQ(Root().ReadFile(DebugFolder() + "/" + taken125), "other run");
    EXPECT_EQ(files[3].substr(15, 5), "_126_") << files[3];
    EXPECT_EQ(Root().ReadFile(DebugFolder() + "/" + files[3]), "mine");
}

// Setting the file size limit in a child process keeps it away from the test process. SIGXFSZ is
// ignored so that an oversize write fails with an error instead of ending the child. Exit code 2
// means the limit could not be set.
TEST_F(DebugLogTest, AFullDiskLeavesNoShortDumpAndNoCutLine)
{
    EnableDebugSwitch();
    WriteDebugLog("before");
    const std::string logBefore = Root().ReadFile(DebugFolder() + "/log.txt");
    ASSERT_FALSE(logBefore.empty());
    // The child's files may not grow beyond 4 KiB, as on a disk that is full.
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit {
            4096, 4096
        };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        const std::string big(5000, 'd');
        DumpDebugData("ToUSBPrinter.bin", big.data(), static_cast<int>(big.size()));
        WriteDebugLogLong(big.c_str());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The 5000-byte dump cannot be written whole, so no file is left. The long entry adds nothing,
    // not even part of a line.
    EXPECT_EQ(ListFolder(DebugFolder()), std::vector<std::string>{"log.txt"}) << "no dump of 4096 of 5000 bytes";
    EXPECT_EQ(Root().ReadFile(DebugFolder() + "/log.txt"), logBefore);
}

// While suppressed, nothing is dumped. A name holding "..", a null name, null data or a negative
// length are also refused without writing.
TEST_F(DebugLogTest, SuppressedOrUnsafeDumpsWriteNothing)
{
    EnableDebugSwitch();
    SuppressDumps(true);
    DumpDebugData("ToUSBPrinter.bin", "password", 8);
    SuppressDumps(false);
    DumpDebugData("../escape.bin", "x", 1);
    DumpDebugData("FromUSBPrinter.bin", nullptr, 4);
    DumpDebugData("FromUSBPrinter.bin", "x", -1);
    DumpDebugData(nullptr, "x", 1);
    EXPECT_TRUE(ListFolder(DebugFolder()).empty());
    EXPECT_FALSE(Root().Exists(DebugFolder() + "/../escape.bin"));
}

TEST_F(DebugLogTest, DebugFoldersAndFilesAreTheUsersAlone)
{
    EnableDebugSwitch();
    // Whatever the umask lets through, nobody else reads or writes the log.
    const mode_t saved = umask(0);
    const struct {
        const char* what;
        void (*write)();
    } writers[] = {
        {"log line", [] { WriteDebugLog("line"); }},
        {"long entry", [] { WriteDebugLogLong("entry"); }},
        {"dump", [] { DumpDebugData("FromMIB.bin", "x", 1); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        harness::RemoveTree(Root().StateDir());
        ResetDebugLogPathForTesting();
        w.write();
        for (const std::string& folder : {DebugFolder(), Root().StateDir() + "/zentag"}) {
            struct stat st {};
            ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        }
        const std::vector<std::string> files = ListFolder(DebugFolder());
        ASSERT_EQ(files.size(), 1u);
        struct stat st {};
        ASSERT_EQ(stat((DebugFolder() + "/" + files[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    umask(saved);
}

// A symbolic link or a named pipe planted at the log name must get no bytes. The linked file keeps
// its content and a dangling link's target is never created. Opening a pipe with no reader must
// not hang the run.
TEST_F(DebugLogTest, ThePlantedLogNameGetsNothingAndNeverBlocks)
{
    EnableDebugSwitch();
    harness::MakeDirectories(DebugFolder());
    const std::string log = DebugFolder() + "/log.txt";
    const std::string victim = Root().PathOf("victim.txt");
    const std::string absent = Root().PathOf("absent.txt");
    const struct {
        const char* what;
        bool (*plant)(const std::string& log, const std::string& victim, const std::string& absent);
    } plants[] = {
        {"link to a file", [](const std::string& l, const std::string& v,
                              const std::string&) { return symlink(v.c_str(), l.c_str()) == 0; }},
        {"link to nothing", [](const std::string& l, const std::string&,
                               const std::string& a) { return symlink(a.c_str(), l.c_str()) == 0; }},
        // A pipe without a reader would hold the run forever in its open.
        {"named pipe",
         [](const std::string& l, const std::string&, const std::string&) { return mkfifo(l.c_str(), 0600) == 0; }},
    };
    for (const auto& p : plants) {
        SCOPED_TRACE(p.what);
        Root().WriteFile(victim, "keep");
        unlink(log.c_str());
        ASSERT_TRUE(p.plant(log, victim, absent));
        WriteDebugLog("line");
        WriteDebugLogLong("entry");
        EXPECT_EQ(Root().ReadFile(victim), "keep");
        EXPECT_FALSE(Root().Exists(absent));
    }
}

// The debug folder does not depend on the program folder. It lies under $XDG_STATE_HOME when that
// is set, and under $HOME/.local/state otherwise.
TEST_F(DebugLogTest, TheLogGoesToTheStateFolderWhateverTheProgramFolder)
{
    EnableDebugSwitch();
    std::string none;
    SetProgramFolderForTesting(&none);
    EXPECT_EQ(GetDebugFolder(), Root().StateDir() + "/zentag/Zentag_debug");
    WriteDebugLog("kept");
    DumpDebugData("FromMIB.bin", "x", 1);
    EXPECT_EQ(ListFolder(DebugFolder()).size(), 2u);

    // Without XDG_STATE_HOME the state folder is the home's.
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", (Root().Path() + "/other-home").c_str(), 1);
    // The folder found earlier is kept, so it is reset before the change of HOME can show.
    ResetDebugLogPathForTesting();
    EXPECT_EQ(GetDebugFolder(), Root().Path() + "/other-home/.local/state/zentag/Zentag_debug");
    WriteDebugLog("there");
    EXPECT_NE(Root().ReadFile(GetDebugFolder() + "/log.txt").find("there\n"), std::string::npos);
}

} // namespace
