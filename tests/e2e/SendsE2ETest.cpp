// The send commands and the restart from the command line over every channel: what
// the program prints, what reaches the printer, and that the printer really stored
// what the verification then finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"

namespace e2e {
namespace {

using harness::Simulator;

// Byte sequences these tests expect the program to send: kRaster opens each raw TCP connection of
// a package send or a reboot, and over USB it comes right before the package; kTimeoutExtension
// follows kRaster only when the package holds a record the printer restarts after; kLeaveRaster
// ends a package send that is not waited for; kRestart follows kRaster for /reboot.
const std::string kRaster("\x1b\x69\x61\x01", 4);
const std::string kTimeoutExtension("\x1b\x69\x46\x74\x01\x3c", 6);
const std::string kLeaveRaster("\x1b\x69\x61\xff", 4);
const std::string kRestart("\x1b\x69\x55\x78", 4);

// A plain template record; the default title LABEL is what PackageIsStoredAndVerified finds stored
// as store/templates/0001-LABEL.tq3.
TemplateSpec Layout(const std::string& title = "LABEL")
{
    TemplateSpec t;
    t.title = title;
    t.type = 0x0100;
    t.body = Body(1000);
    return t;
}

// A main program record: the printer restarts after storing it; reconnect byte 0
// asks the program to wait for it.
TemplateSpec MainProgram()
{
    TemplateSpec t;
    t.title = "TVMAIN";
    t.type = 0x0600;
    t.body = Body(600);
    t.reconnect = 0;
    return t;
}

// Each TEST_P runs once per channel listed in INSTANTIATE_TEST_SUITE_P; OverUsb picks out the USB
// queue, whose sends print extra waiting lines and whose bytes are read from the simulator's "usb"
// record instead of raw TCP.
class SendsE2ETest : public TargetE2ETest, public ::testing::WithParamInterface<Channel> {
protected:
    bool OverUsb() const { return GetParam() == Channel::UsbQueue; }
    // The lines of a package transfer up to the verification.
    std::string TransferLines(const std::string& file, bool restart) const
    {
        // Over a USB queue both waiting lines come for every package; on the other two channels
        // "Waiting for Connection" appears only when a restart is due. For example main.rpk over
        // Address gives "Transferring main.rpk\nWaiting for Connection\nReconnecting\n".
        std::string lines = "Transferring " + file + "\n";
        if (OverUsb()) {
            lines += "Waiting for receiving completion " + file + "\nWaiting for writing completion " + file + "\n";
        } else if (restart) {
            lines += "Waiting for Connection\n";
        }
        if (restart) lines += "Reconnecting\n";
        return lines;
    }
};

TEST_P(SendsE2ETest, PackageIsStoredAndVerified)
{
    StartPrinter();
    const std::string package = Package("HX-5170K", {Layout()});
    const std::string path = WriteData("label.rpk", package);
    // kWarning leads the expected output of every package and template send here, but not that of
    // /send_bin or /reboot.
    Expect(GetParam(), {"/send_rpk:" + path}, 0,
           kWarning + TransferLines("label.rpk", false) + "Verifying label.rpk\nSucceeded.\n");

    // Stored waits for one template_stored event titled LABEL before counting, so a store the
    // simulator records late still counts.
    EXPECT_EQ(Stored("LABEL", 1), 1u);
    // The stored file must equal, byte for byte, what TemplateFile builds from the same spec.
    EXPECT_EQ(Root().ReadFile(Printer().StateDir() + "/store/templates/0001-LABEL.tq3"), TemplateFile(Layout()));
    if (OverUsb()) {
        EXPECT_EQ(ReceivedOverTcp(0), "");
        // A search rather than equality: the test only requires kRaster and the package to appear
        // together somewhere in what the USB endpoint received.
        EXPECT_NE(Printer().ReceivedAll("usb").find(kRaster + package), std::string::npos);
    } else {
        // One connection per command: raster mode, the package, leaving raster mode.
        EXPECT_EQ(ReceivedOverTcp(3), kRaster + package + kLeaveRaster);
        EXPECT_EQ(Printer().Connections("tcp").size(), 3u);
    }
    // On every channel the named mutex of the USB port must be free again once the run has ended.
    EXPECT_TRUE(UsbPortLockFree());
}

TEST_P(SendsE2ETest, PackageStoredWronglyFailsTheVerification)
{
    // The "wrong_title" store setting makes the simulator store the record so that the
    // verification cannot match it.
    StartPrinter(R"({"printer":{"store":"wrong_title"}})");
    const std::string path = WriteData("label.rpk", Package("HX-5170K", {Layout()}));
    // 304 & 0xFF is 48: only the low byte of the code survives as the exit status, while the
    // printed line still reads 0304.
    Expect(GetParam(), {"/send_rpk:" + path}, 304 & 0xFF,
           kWarning + TransferLines("label.rpk", false) + "Verifying label.rpk\n" + ResultLine(304));
}

TEST_P(SendsE2ETest, PackageWithRestartRecordsWaitsForThePrinter)
{
    StartPrinter();
    const std::string package = Package("HX-5170K", {MainProgram()});
    const std::string path = WriteData("main.rpk", package);
    Expect(GetParam(), {"/send_rpk:" + path}, 0,
           kWarning + TransferLines("main.rpk", true) + "Verifying main.rpk\nSucceeded.\n");
    EXPECT_EQ(Stored("TVMAIN", 1), 1u);
    // Exactly one restart_begin event: the main program record triggers a single restart.
    EXPECT_EQ(Events("restart_begin"), 1u);
    if (!OverUsb()) {
        // The time-out extension rides with the raster command; the printer is
        // waited for, not sent the command that leaves raster mode.
        EXPECT_EQ(ReceivedOverTcp(2), kRaster + kTimeoutExtension + package);
    }
}

TEST_P(SendsE2ETest, PackageThatDoesNotFitThePrinterSendsNothing)
{
    // The printer is set to country "2"; below, one record gets country '1' and the other model
    // 'F', so neither matches.
    StartPrinter(R"({"printer":{"country":"2"}})");
    TemplateSpec otherModel = Layout();
    otherModel.model = 'F';
    TemplateSpec otherCountry = MainProgram();
    otherCountry.country = '1';
    const struct {
        const char* file;
        std::string package;
        int code;
    } cases[] = {
        {"other.rpk", Package("HX-5190KL", {otherModel}), 111},
        // The name matches but the codes of the record do not.
        {"codes.rpk", Package("HX-5170K", {otherModel}), 111},
        {"country.rpk", Package("HX-5170K", {otherCountry}), 112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The expected output is only the warning and the result line, with no "Transferring"
        // line: the mismatch is found before anything is sent.
        Expect(GetParam(), {"/send_rpk:" + WriteData(c.file, c.package)}, c.code, kWarning + ResultLine(c.code));
    }
    // Checked once after all three cases: no raw TCP bytes, and no raster_mode or file_transfer
    // command in the simulator's record.
    EXPECT_EQ(ReceivedOverTcp(0), "");
    EXPECT_EQ(Commands("raster_mode"), 0u);
    EXPECT_EQ(Commands("file_transfer"), 0u);
}

TEST_P(SendsE2ETest, TemplateFileGoesOnlyThroughAUsbQueue)
{
    StartPrinter();
    TemplateSpec spec = Layout("TQLABEL");
    const std::string path = WriteData("label.TQ3", TemplateFile(spec));
    switch (GetParam()) {
    case Channel::UsbQueue:
        Expect(GetParam(), {"/send_tq3:" + path}, 0,
               std::string(kWarning) +
                   "Transferring label.TQ3\nWaiting for writing completion label.TQ3\n"
                   "Verifying label.TQ3\nSucceeded.\n");
        EXPECT_EQ(Root().ReadFile(Printer().StateDir() + "/store/templates/0001-TQLABEL.tq3"), TemplateFile(spec));
        break;
    case Channel::Address:
        // The Address channel refuses the template file outright with 107 and opens no raw TCP
        // connection.
        Expect(GetParam(), {"/send_tq3:" + path}, 107, kWarning + ResultLine(107));
        EXPECT_EQ(ReceivedOverTcp(0), "");
        break;
    case Channel::LanQueue:
        // The raw TCP port carries no file transfer.
        Expect(GetParam(), {"/send_tq3:" + path}, 1,
               std::string(kWarning) + "Transferring label.TQ3\n" + ResultLine(0));
        // With an expected count of 0 Stored does not wait; it only settles the connections and
        // counts, so it checks that nothing was stored.
        EXPECT_EQ(Stored("TQLABEL", 0), 0u);
        break;
    }
}

TEST_P(SendsE2ETest, RawDataIsSentUnchanged)
{
    StartPrinter();
    // The data holds an escape byte, a NUL and CR LF, built with explicit lengths so the NUL is
    // kept; any change or cut at the NUL would fail the comparison.
    const std::string data = std::string("\x1b@", 2) + "HELLO" + std::string(1, '\0') + "\r\n";
    const std::string path = WriteData("hello.bin", data);
    // Raw data prints neither kWarning nor a verification line.
    Expect(GetParam(), {"/send_bin:" + path}, 0, "Transferring hello.bin\nSucceeded.\n");
    if (OverUsb()) {
        // Settle waits for every opened connection to close, so the usb record is complete before
        // it is searched.
        Settle();
        EXPECT_NE(Printer().ReceivedAll("usb").find(data), std::string::npos);
    } else {
        // Exactly one raw TCP connection, carrying the data with nothing added.
        EXPECT_EQ(ReceivedOverTcp(1), data);
    }
}

TEST_P(SendsE2ETest, RebootRestartsThePrinter)
{
    StartPrinter();
    Expect(GetParam(), {"/reboot"}, 0, "Succeeded.\n");
    EXPECT_TRUE(Printer().WaitForEvents(
        {Simulator::Field("event", "restart_begin"), Simulator::Field("reason", "command")}, 1));
    if (!OverUsb()) {
        EXPECT_EQ(ReceivedOverTcp(1), kRaster + kRestart);
    }
}

// The third argument names each instance with ChannelName, such as
// Channels/SendsE2ETest.RebootRestartsThePrinter/UsbQueue.
INSTANTIATE_TEST_SUITE_P(Channels, SendsE2ETest,
                         ::testing::Values(Channel::Address, Channel::UsbQueue, Channel::LanQueue),
                         [](const ::testing::TestParamInfo<Channel>& info) { return ChannelName(info.param); });

} // namespace
} // namespace e2e
