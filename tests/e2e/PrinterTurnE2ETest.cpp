// Runs against one printer by address that walk its template headers take turns:
// twelve package sends at once all succeed, each stores its template, and a run
// that had to wait says so once on standard error.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"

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

} // namespace
} // namespace e2e
