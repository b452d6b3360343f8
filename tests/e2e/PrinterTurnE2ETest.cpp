// Runs against one printer by address that walk its template headers take turns:
// twelve package sends at once all succeed, each stores its template, and a run
// that had to wait says so once on standard error.
#include <gtest/gtest.h>

#include <signal.h>

#include <future>
#include <string>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"
#include "TestRoot.h"
#include "platform/NamedMutex.h"

namespace e2e {
namespace {

class PrinterTurnE2ETest : public TargetE2ETest {};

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
    TemplateSpec spec;
    spec.title = "LABEL";
    spec.body = Body(1000);
    const std::string path = WriteData("label.rpk", Package("HX-5170K", {spec}));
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

} // namespace
} // namespace e2e
