// What main relies on in the operations object today: without connection objects
// every device command answers 200 at once, and the USB-connection answer that
// lets font and template files into a file list.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakePort.h"
#include "TestRoot.h"
#include "operations/PrinterOperations.h"

namespace {

// A port that opens but moves no byte.
std::unique_ptr<testsupport::FakePort> RefusingPort(bool lan)
{
    auto port = std::make_unique<testsupport::FakePort>(lan);
    port->RefuseTransfers(301);
    return port;
}

TEST(OperationsReadiness, EveryDeviceCommandAnswers200WithoutConnectionObjects)
{
    CPrinterOperations ops;
    CConsoleWriter console;
    ops.SetPortInstances(nullptr, nullptr, nullptr, nullptr, &console);
    MediaInfo media;
    std::string text;
    uint32_t bytes = 0;
    uint8_t buffer[16] = {};
    uint32_t count = sizeof buffer;
    std::vector<UserFontEntry> fonts;
    const std::vector<std::function<ResultCode()>> calls = {
        [&] { return ops.SendBin("/d/a.bin"); },
        [&] { return ops.SendRpk("/d/a.rpk", true); },
        [&] { return ops.SendTq3("/d/a.tq3", true); },
        [&] { return ops.SendTqz("/d/a.tqz", true); },
        [&] { return ops.SendCsv("/d/a.csv", 0); },
        [&] { return ops.SendFiles({"/d/a.rpk"}, true, false); },
        [&] { return ops.GetMedia(&media); },
        [&] { return ops.GetDeviceName(&text); },
        [&] { return ops.GetFirmwareVersion(&text); },
        [&] { return ops.GetCountryCode(&text); },
        [&] { return ops.GetTotalPageCount(&text); },
        [&] { return ops.GetMDMStatus(&text); },
        [&] { return ops.Restart(); },
        [&] { return ops.GetMemory(&bytes, true); },
        [&] { return ops.ReadBuffer(buffer, &count); },
        [&] { return ops.SendFont("/d/a.ttf", -1, "a"); },
        [&] { return ops.GetFonts(&fonts); },
        [&] { return ops.RemoveFont("*"); },
        [&] { return ops.SendClientCertificate("/d/c.p12", "pw"); },
        [&] { return ops.SendCaCertificate("/d/c.pem"); },
        [&] { return ops.GetClientCertificates(&text); },
        [&] { return ops.GetCaCertificates(&text); },
        [&] { return ops.RemoveClientCertificate("1"); },
        [&] { return ops.RemoveCaCertificate("1"); },
        [&] { return ops.SaveRpk("/d/a.bin", 0); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), 200) << "call " << i;
    // Saving a font file needs no printer: it goes straight to its font.
    EXPECT_EQ(ops.SaveBin("/d/a.ttf", 0, "a"), 108);

    // A data port alone is not enough: the firmware port and the status object
    // are needed too.
    const auto port = RefusingPort(false);
    ops.SetPortInstances(port.get(), port.get(), nullptr, nullptr, &console);
    EXPECT_EQ(ops.SendBin("/d/a.bin"), 200);
}

TEST(OperationsReadiness, UsbConnectionIsAQueueOnAUsbPort)
{
    harness::TestRoot root;
    root.WriteFile("system/HKLM.reg",
                   "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\OnUsb]\r\n"
                   "\"Port\"=\"USB001\"\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\OnLowerUsb]\r\n"
                   "\"Port\"=\"usb001\"\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\OnTcp]\r\n"
                   "\"Port\"=\"IP_127.0.0.9\"\r\n");
    harness::ScopedProcessEnvironment env(root.Environment());
    const auto queue = RefusingPort(false);
    const auto lan = RefusingPort(true);
    IPort* const queuePort = queue.get();
    IPort* const lanPort = lan.get();
    const struct {
        IPort* dataPort;
        const char* printer;
        const char* ip;
        bool usb;
    } cases[] = {
        {queuePort, "OnUsb", "", true},
        {queuePort, "OnLowerUsb", "", false}, // the port name's prefix keeps its case
        {queuePort, "OnTcp", "", false},
        {queuePort, "OnUsb", "127.0.0.9", false},
        {queuePort, "", "", false},
        {lanPort, "OnUsb", "", false},
        {nullptr, "OnUsb", "", false},
        // A queue whose port cannot be found: only the data port can tell.
        {queuePort, "Missing", "", true},
        {lanPort, "Missing", "", false},
    };
    for (const auto& c : cases) {
        CPrinterOperations ops;
        ops.SetPortInstances(c.dataPort, c.dataPort, nullptr, nullptr, nullptr);
        EXPECT_EQ(ops.IsUsbConnection(c.printer, c.ip), c.usb) << c.printer << " " << c.ip;
    }
}

} // namespace
