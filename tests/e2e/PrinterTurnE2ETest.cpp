// Runs against one printer by address that walk its template headers take turns:
// twelve package sends at once all succeed, each stores its template, and a run
// that had to wait says so once on standard error.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"
#include "TestRoot.h"
#include "platform/files/NamedMutex.h"
#include "platform/files/SystemImage.h"

namespace e2e {
namespace {

class PrinterTurnE2ETest : public TargetE2ETest {
protected:
    // A package of one template, "LABEL", for the printer; its path.
    std::string LabelPackage()
    {
        TemplateSpec spec;
        spec.title = "LABEL";
        spec.body = Body(1000);
        return WriteData("label.rpk", Package("HX-5170K", {spec}));
    }
};

TEST_F(PrinterTurnE2ETest, TwelveSendsAtOnceToOnePrinterAllStoreTheirTemplate)
{
    StartPrinter();
    constexpr int kRuns = 12;
    std::vector<std::string> titles;
    std::vector<std::string> paths;
    for (int i = 0; i < kRuns; ++i) {
        TemplateSpec spec;
        spec.title = "LABEL" + std::to_string(10 + i);
        spec.body = Body(2000);
        titles.push_back(spec.title);
        paths.push_back(WriteData("label" + std::to_string(i) + ".rpk", Package("HX-5170K", {spec})));
    }
    std::vector<std::future<harness::RunResult>> runs;
    for (const std::string& path : paths) {
        runs.push_back(
            std::async(std::launch::async, [this, path] { return RunOn(Channel::Address, {"/send_rpk:" + path}); }));
    }
    const std::string waitLine =
        "Zentag: waiting for the printer at " + Loopback().Text() + ": another run is using it\n";
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const harness::RunResult r = runs[i].get();
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 0) << harness::Describe(r);
        EXPECT_TRUE(r.err.empty() || r.err == waitLine) << r.err;
    }
    for (const std::string& title : titles) EXPECT_EQ(Stored(title, 1), 1u) << title;
}

TEST_F(PrinterTurnE2ETest, ARunStoppedWhileWaitingForItsTurnPrintsTheResultItOwed)
{
    StartPrinter();
    const std::string path = LabelPackage();
    const std::string waitLine =
        "Zentag: waiting for the printer at " + Loopback().Text() + ": another run is using it\n";
    // Another run's turn, held for as long as the test needs it.
    std::unique_ptr<platform::NamedMutex> holder;
    {
        const harness::ScopedProcessEnvironment env(Root().Environment());
        holder = platform::NamedMutex::Open("Global\\ZentagPrinterTurn_" + Loopback().Text());
    }
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Wait(0), platform::MutexWaitResult::Acquired);
    bool sent = false;
    harness::ZentagRunOptions options;
    options.whileRunning = [&](pid_t pid, const std::string&, const std::string& err) {
        if (sent || err.find(waitLine) == std::string::npos) return;
        ::kill(pid, SIGTERM);
        sent = true;
    };
    const harness::RunResult r = RunZentag({Target(Channel::Address), "/send_rpk:" + path}, options);
    ASSERT_TRUE(sent) << harness::Describe(r);
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, 128 + SIGTERM);
    EXPECT_EQ(r.out, ResultLine(0));
    EXPECT_EQ(r.err, waitLine + "Zentag: stopped by SIGTERM\n");
    EXPECT_EQ(Stored("LABEL", 0), 0u);
}

// What lies at the turn lock's name in its place (a FIFO, a link, a folder, another
// name of a file) fails a run that needs its turn as a printer another run keeps
// busy, with the lock's line, before it sends anything; a file there is left as it
// was.
TEST_F(PrinterTurnE2ETest, ASpoiledTurnLockFailsTheRunAsABusyPrinter)
{
    StartPrinter();
    const std::string path = LabelPackage();
    std::string lockFile;
    {
        const harness::ScopedProcessEnvironment env(Root().Environment());
        lockFile = platform::NamedMutex::LockFilePathFor("Global\\ZentagPrinterTurn_" + Loopback().Text());
        ASSERT_TRUE(platform::SystemImage::EnsureLockFolder());
    }
    const std::string precious = Root().PathOf("precious.txt");
    const struct {
        const char* what;
        std::function<void()> make;
        const char* cause;
    } cases[] = {
        {"a FIFO", [&] { ::mkfifo(lockFile.c_str(), 0666); }, "it is not a regular file"},
        {"a link", [&] { EXPECT_EQ(0, ::symlink(precious.c_str(), lockFile.c_str())); }, "it is a link"},
        {"a folder", [&] { ::mkdir(lockFile.c_str(), 0777); }, "it is not a regular file"},
        {"another name of a file",
         [&] {
             Root().WriteFile(precious, "keep me\n");
             ::chmod(precious.c_str(), 0644);
             EXPECT_EQ(0, ::link(precious.c_str(), lockFile.c_str()));
         },
         "it has 2 links (another name of a file is no lock file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness::RemoveTree(lockFile);
        Root().WriteFile(precious, "keep me\n");
        ::chmod(precious.c_str(), 0644);
        c.make();
        const harness::RunResult r = RunOn(Channel::Address, {"/send_rpk:" + path});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 44) << harness::Describe(r);
        EXPECT_EQ(r.out, ResultLine(300));
        EXPECT_EQ(r.err, "Zentag: " + lockFile + ": " + c.cause + "\n");
        struct stat st {};
        ASSERT_EQ(::stat(precious.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(Root().ReadFile(precious), "keep me\n");
    }
    Settle();
    EXPECT_EQ(Commands("raster_mode"), 0u) << "nothing sent without the turn";
    EXPECT_EQ(Stored("LABEL", 0), 0u);
}

} // namespace
} // namespace e2e
