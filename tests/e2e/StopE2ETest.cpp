// A run stopped by SIGINT, SIGTERM or SIGHUP in the middle of its work, against the
// printer simulator: it leaves nothing behind, prints the result line that was due
// after the line it was on, says why it stopped and exits with 128 + the signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"
#include "ZipFiles.h"

namespace e2e {
namespace {

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// A database large enough that its package cannot pass a printer that stopped
// reading: the run is still sending it when the signal comes.
std::string LargeDatabase()
{
    std::string text = "code,name\n";
    for (int i = 0; text.size() < 12'000'000; ++i)
        text += std::to_string(100000 + i) + ",item number " + std::to_string(i) + "\n";
    return text;
}

using StopE2ETest = TargetE2ETest;

TEST_F(StopE2ETest, AStoppedSendRemovesItsTemporaryFilesPrintsTheDueResultAndExitsWith128PlusTheSignal)
{
    StartPrinter(R"({"tcp":{"stall_after":20000}})");
    const std::string& program = CopyProgramFolder();
    const std::string database = WriteData("items.csv", LargeDatabase());
    const std::vector<std::string> rootBefore = Entries(Root().Path());
    const std::vector<std::string> programBefore = Entries(program);
    const struct {
        int number;
        const char* name;
    } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& s : signals) {
        SCOPED_TRACE(s.name);
        bool sent = false;
        std::chrono::steady_clock::time_point sending{};
        harness::ZentagRunOptions options;
        options.timeout = std::chrono::milliseconds(60000);
        options.whileRunning = [&](pid_t pid, const std::string& out, const std::string&) {
            if (sent) return;
            // The package is being sent: give the printer's stall a moment to hold it.
            if (out.find("Transferring items.csv\n") == std::string::npos) return;
            const auto now = std::chrono::steady_clock::now();
            if (sending == std::chrono::steady_clock::time_point{}) sending = now;
            if (now - sending < std::chrono::milliseconds(300)) return;
            ASSERT_FALSE(Entries(Root().TempDir()).empty()) << "the package is in the temporary folder";
            ::kill(pid, s.number);
            sent = true;
        };
        const harness::RunResult r = RunZentag({Target(Channel::Address), "/send_csv:" + database}, options);
        ASSERT_TRUE(sent) << harness::Describe(r);
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 128 + s.number) << harness::Describe(r);
        // The line it was on ends first, then the result that was due.
        const std::string due = "\n" + ResultLine(0);
        ASSERT_GE(r.out.size(), due.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - due.size()), due) << r.out;
        EXPECT_EQ(r.err, std::string("Zentag: stopped by ") + s.name + "\n");
        EXPECT_TRUE(Entries(Root().TempDir()).empty());
        EXPECT_EQ(Entries(Root().Path()), rootBefore);
        EXPECT_EQ(Entries(program), programBefore);
    }
    AllowProtocolErrors();
}

TEST_F(StopE2ETest, AStoppedArchiveSendRemovesTheUnpackedFolder)
{
    // The printer takes its time to answer that it wrote the template: the run
    // waits for it with the archive unpacked.
    StartPrinter(R"({"usb":{"replies":{"transfer_complete":{"delay":30}}}})");
    const std::string& program = CopyProgramFolder();
    TemplateSpec label;
    label.title = "LABEL";
    label.body = Body(1000);
    const std::string archive = WriteData("labels.tqz", "");
    ASSERT_TRUE(unziptest::WriteZip(archive, {unziptest::ZipMember{"label.tq3", TemplateFile(label)}}));
    const std::vector<std::string> rootBefore = Entries(Root().Path());
    const std::vector<std::string> programBefore = Entries(program);
    bool sent = false;
    std::chrono::steady_clock::time_point sending{};
    harness::ZentagRunOptions options;
    options.timeout = std::chrono::milliseconds(60000);
    options.whileRunning = [&](pid_t pid, const std::string& out, const std::string&) {
        if (sent || out.find("Waiting for writing completion labels.tqz  ---  label\n") == std::string::npos) return;
        const auto now = std::chrono::steady_clock::now();
        if (sending == std::chrono::steady_clock::time_point{}) sending = now;
        if (now - sending < std::chrono::milliseconds(300)) return;
        ASSERT_FALSE(Entries(Root().TempDir()).empty()) << "the archive is unpacked in the temporary folder";
        ::kill(pid, SIGHUP);
        sent = true;
    };
    const harness::RunResult r = RunZentag({Target(Channel::UsbQueue), "/send_tqz:" + archive}, options);
    ASSERT_TRUE(sent) << harness::Describe(r);
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 128 + SIGHUP) << harness::Describe(r);
    EXPECT_TRUE(r.out.size() >= ResultLine(0).size() &&
                r.out.compare(r.out.size() - ResultLine(0).size(), std::string::npos, ResultLine(0)) == 0)
        << r.out;
    EXPECT_EQ(r.err, "Zentag: stopped by SIGHUP\n");
    EXPECT_TRUE(Entries(Root().TempDir()).empty());
    EXPECT_EQ(Entries(Root().Path()), rootBefore);
    EXPECT_EQ(Entries(program), programBefore);
    AllowProtocolErrors();
}

TEST_F(StopE2ETest, AStopDuringAConversionRemovesWhatTheConversionMade)
{
    StartPrinter();
    const std::string& program = CopyProgramFolder();
    const std::string database = WriteData("items.csv", "code,name\n100000,item number 0\n");
    // The run is held as the converter build opens its file in the temporary
    // folder, until the signal ends it: however fast the conversion, the signal
    // comes in the middle of it.
    const std::string held = Root().PathOf("data/held");
    Root().SetEnv("LD_PRELOAD", ZENTAG_E2E_HOLD_LIBRARY);
    Root().SetEnv("ZENTAG_E2E_HOLD_MARKER", held);
    // The sanitizer build's runtime would refuse to come after the preloaded library.
    const std::string asan = Root().GetEnv("ASAN_OPTIONS").value_or("");
    Root().SetEnv("ASAN_OPTIONS", (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0");
    const std::vector<std::string> rootBefore = Entries(Root().Path());
    const std::vector<std::string> programBefore = Entries(program);
    bool sent = false;
    harness::ZentagRunOptions options;
    options.whileRunning = [&](pid_t pid, const std::string&, const std::string&) {
        if (sent || !Root().Exists(held)) return;
        ASSERT_FALSE(Entries(Root().TempDir()).empty()) << "the conversion's files are in the temporary folder";
        ::kill(pid, SIGINT);
        sent = true;
    };
    const harness::RunResult r = RunZentag({Target(Channel::Address), "/save_rpk:" + database}, options);
    ASSERT_TRUE(sent) << harness::Describe(r);
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 128 + SIGINT);
    EXPECT_EQ(r.out, ResultLine(0));
    EXPECT_EQ(r.err, "Zentag: stopped by SIGINT\n");
    EXPECT_EQ(Entries(Root().TempDir()), std::vector<std::string>{});
    EXPECT_EQ(Entries(Root().Path()), rootBefore);
    EXPECT_EQ(Entries(program), programBefore);
}

// Stopped in its first steps, while it builds the printer's connections (the SNMP
// status object reads the settings file there), a run has not printed its result
// yet: the line that was due comes all the same.
TEST_F(StopE2ETest, AStopBeforeTheCommandStartsStillPrintsTheDueResult)
{
    const std::string held = Root().PathOf("held");
    Root().SetEnv("LD_PRELOAD", ZENTAG_E2E_HOLD_LIBRARY);
    Root().SetEnv("ZENTAG_E2E_HOLD_MARKER", held);
    Root().SetEnv("ZENTAG_E2E_HOLD_AT_OPEN", Root().DataDir() + "/Tarvell/Zentag/Zentag_Settings.json");
    const std::string asan = Root().GetEnv("ASAN_OPTIONS").value_or("");
    Root().SetEnv("ASAN_OPTIONS", (asan.empty() ? "" : asan + ":") + "verify_asan_link_order=0");
    bool sent = false;
    harness::ZentagRunOptions options;
    options.whileRunning = [&](pid_t pid, const std::string&, const std::string&) {
        if (sent || !Root().Exists(held)) return;
        ::kill(pid, SIGTERM);
        sent = true;
    };
    const harness::RunResult r = RunZentag({"/ip:" + Loopback().Text(), "/get_devicename"}, options);
    ASSERT_TRUE(sent) << harness::Describe(r);
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 128 + SIGTERM);
    EXPECT_EQ(r.out, ResultLine(0));
    EXPECT_EQ(r.err, "Zentag: stopped by SIGTERM\n");
}

void Age(const std::string& path, time_t seconds)
{
    const time_t then = std::time(nullptr) - seconds;
    struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST_F(StopE2ETest, WhatAKilledRunLeftBesideStoredFilesIsRemovedByTheNextWriter)
{
    // A settings store, a switch of the debug log and a save, each killed while it
    // wrote its temporary file, left these; the one from a minute ago stays.
    CopyProgramFolder(); // the debug log goes there while the switch is on
    const std::string settings = Root().DataDir() + "/Tarvell/Zentag/Zentag_Settings.json";
    const std::string hive = Root().SystemDir() + "/HKCU.reg";
    const struct {
        std::string left;
        std::string fresh;
        std::vector<std::string> run;
        std::string out;
    } cases[] = {
        {settings + ".Kild01", settings + ".Kild02", {"/usb_timeout:3000"}, "Succeeded. (Set USB Timeout: 3000)\n"},
        {hive + ".Kild03", hive + ".Kild04", {"/enable_debug"}, "Succeeded.\n"},
        {Root().PathOf(".zentag-copy-Kild05.part"),
         Root().PathOf(".zentag-copy-Kild06.part"),
         {"/save_bin:" + WriteData("Sample.ttf", std::string(64, 'f'))},
         "Succeeded.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        Root().WriteFile(c.left, "half written");
        Root().WriteFile(c.fresh, "being written");
        Age(c.left, 120);
        Age(c.fresh, 30);
        const harness::RunResult r = RunZentag(c.run);
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 0) << harness::Describe(r);
        EXPECT_EQ(r.out, c.out);
        EXPECT_FALSE(Root().Exists(c.left));
        EXPECT_TRUE(Root().Exists(c.fresh));
    }
}

} // namespace
} // namespace e2e
