// What a printer on a USB queue insists on, from the command line: a template file
// in the batches the printer asks for, one reader at a time, and a reply that one
// run left behind in the device not taken by the next for its own.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"

namespace e2e {
namespace {

using harness::Simulator;

class StrictPrinterE2ETest : public TargetE2ETest {};

TEST_F(StrictPrinterE2ETest, TemplateFileGoesInTheBatchesThePrinterAsksFor)
{
    StartPrinter(R"({"printer":{"transfer_batch":600}})");
    TemplateSpec spec;
    spec.title = "BATCHED";
    spec.body = Body(1000);
    const std::string path = WriteData("batched.tq3", TemplateFile(spec));
    Expect(Channel::UsbQueue, {"/send_tq3:" + path}, 0,
           kWarning +
               "Transferring batched.tq3\nWaiting for writing completion batched.tq3\n"
               "Verifying batched.tq3\nSucceeded.\n");
    ASSERT_EQ(Stored("BATCHED", 1), 1u);
    const std::vector<std::string> stored =
        Printer().EventsWith({Simulator::Field("event", "template_stored"), Simulator::Field("title", "BATCHED")});
    ASSERT_EQ(stored.size(), 1u);
    // The batch the header's status announced, then the rest once the status after
    // it had been read.
    EXPECT_NE(stored[0].find("\"batches\":[600,400]"), std::string::npos) << stored[0];
    EXPECT_NE(stored[0].find("\"waited\":[true,true]"), std::string::npos) << stored[0];
}

TEST_F(StrictPrinterE2ETest, AReplyLeftBehindDoesNotSpoilTheNextRun)
{
    StartPrinter();
    const std::string status("\x80\x20\x42\x37\x45\x30\x00\x01\x00\x00\x3e\x0a", 12);
    const std::string otherCount("\0\0\0\0\0\0\x03\xe7\0\0\0\0", 12);
    const std::string ask = WriteData("status.bin", "\x1biS");
    const struct {
        const char* what;
        std::string staleStart; // what waits in the device when the next run begins
    } cases[] = {
        {"the answer to a question that a run sent and never read", status},
        {"a page count that came after its run had ended", otherCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Printer().Reset());
        if (c.staleStart == status) {
            Expect(Channel::UsbQueue, {"/send_bin:" + ask}, 0, "Transferring status.bin\nSucceeded.\n");
            ASSERT_TRUE(Printer().WaitForEventAfter(
                {Simulator::Field("event", "reply"), Simulator::Field("name", "status")},
                {Simulator::Field("event", "reply_unread"), Simulator::Field("name", "status")}));
        } else {
            ASSERT_TRUE(Printer().Set(R"({"usb":{"waiting":"00000000000003e700000000"}})"));
        }
        // The next run finds it in the device before its own answers; its readers
        // take it in and the count it prints is the printer's.
        Expect(Channel::UsbQueue, {"/get_totalpage"}, 0, "Print Page Count      1234\n");
        Settle();
        EXPECT_EQ(Printer().Sent(Printer().Connections("usb").back()).substr(0, 12), c.staleStart);
    }
}

// Two runs at once on one USB queue: each one holds the printer from its first
// command to its last reply, so the other either waits for it or gives up with 200
// when its USB time-out runs out; neither reads what was meant for the other.
TEST_F(StrictPrinterE2ETest, TwoRunsOnOneUsbQueueDoNotSpoilEachOther)
{
    StartPrinter();
    // The default USB time-out, and the longest the settings take (shorter than a
    // whole run of the other: the second may still give up).
    const char* const kTimeouts[] = {"", "", "", "20000", "20000"};
    int number = 0;
    for (const char* usbTimeout : kTimeouts) {
        ++number;
        SCOPED_TRACE("round " + std::to_string(number));
        if (*usbTimeout != '\0') {
            const harness::RunResult stored = RunZentag({std::string("/usb_timeout:") + usbTimeout});
            ASSERT_EQ(stored.exitStatus, 0) << harness::Describe(stored);
        }
        std::vector<std::string> titles;
        std::vector<std::future<harness::RunResult>> runs;
        for (const char* run : {"A", "B"}) {
            TemplateSpec spec;
            spec.title = "RUN" + std::string(run) + std::to_string(number);
            spec.body = Body(2000);
            titles.push_back(spec.title);
            const std::string path = WriteData(spec.title + ".rpk", Package("HX-5170K", {spec}));
            runs.push_back(std::async(std::launch::async,
                                      [this, path] { return RunOn(Channel::UsbQueue, {"/send_rpk:" + path}); }));
        }
        int succeeded = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            const harness::RunResult r = runs[i].get();
            ASSERT_TRUE(r.exited) << harness::Describe(r);
            if (r.exitStatus == 0) {
                ++succeeded;
                EXPECT_EQ(Stored(titles[i], 1), 1u) << "a success stored its package";
            } else {
                EXPECT_EQ(r.exitStatus, 200) << harness::Describe(r);
                EXPECT_NE(r.out.find(ResultLine(200)), std::string::npos) << r.out;
                EXPECT_EQ(Stored(titles[i], 0), 0u);
            }
        }
        EXPECT_GE(succeeded, 1);
    }
    EXPECT_TRUE(UsbPortLockFree());
}

} // namespace
} // namespace e2e
