// Whole operations over USB, the printer's answers taken from the input: after an
// operation byte (which operation goes first), the answers of ReplayedPrinter.h,
// read by the status object and the data port alike. Each operation ends with a
// result code whatever the printer says.
#include "FuzzSupport.h"
#include "QuietConsole.h"
#include "ReplayedPrinter.h"
#include "UsbSystemImage.h"

#include "FakeVireon.h"

#include "connections/CStatus_usb.h"
#include "operations/PrinterOperations.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A template for the default printer (series '7', model 'E'): its header, the
// size word and a 10-byte body.
std::string TemplateFile()
{
    std::string header(128, '\0');
    const char head[] = "\x90\x80\x37\x45\x31\x00\x00\x01";
    header.replace(0, 8, head, 8);
    header.replace(14, 2, "\x34\x12", 2);
    header.replace(16, 4, "\x0a\x00\x00\x00", 4);
    header.replace(32, 6, "LABEL1");
    return header + std::string(10, 'Q');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string tq3 = [] {
        fuzzsupport::MakeUsbSystemImage();
        const std::string bytes = TemplateFile();
        return fuzzsupport::WriteFile("label.tq3", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }();
    if (size == 0) return 0;

    fuzzsupport::QuietConsole quiet;
    CScopedConsoleSink useQuiet(quiet);
    platform::FakeClock clock;
    platform::ScopedClockOverride useClock(clock);
    fuzzsupport::Answers answers(data + 1, size - 1, clock);
    fuzzsupport::ReplayedPrinter dataPort(answers);
    fuzzsupport::ReplayedPrinter firmwarePort(answers);
    CStatus_usb status(fuzzsupport::kUsbQueue, std::make_unique<fuzzsupport::ReplayedPrinter>(answers));
    testsupport::Wire wire;
    testsupport::FakeVireon vireon(&wire);
    CConsoleWriter console;
    CPrinterOperations ops;
    ops.SetPortInstances(&dataPort, &firmwarePort, &status, &vireon, &console);

    std::string text;
    uint32_t bytes = 0;
    const std::vector<std::function<void()>> operations = {
        [&] { ops.SendTq3(tq3, true); },
        [&] {
            MediaInfo media;
            ops.GetMedia(&media);
        },
        [&] {
            std::vector<UserFontEntry> fonts;
            ops.GetFonts(&fonts);
        },
        [&] { ops.GetClientCertificates(&text); },
        [&] { ops.GetCaCertificates(&text); },
        [&] { ops.GetDeviceName(&text); },
        [&] { ops.GetDeviceCode(&text); },
        [&] { ops.GetFirmwareVersion(&text); },
        [&] { ops.GetCountryCode(&text); },
        [&] { ops.GetTotalPageCount(&text); },
        [&] { ops.GetMDMStatus(&text); },
        [&] { ops.GetMemory(&bytes, true); },
        [&] { ops.GetMemory(&bytes, false); },
        [&] { ops.RemoveFont("1"); },
        [&] { ops.RemoveClientCertificate("1"); },
        [&] { ops.Restart(); },
    };
    const size_t first = data[0] % operations.size();
    for (size_t k = 0; k < operations.size(); ++k) operations[(first + k) % operations.size()]();
    return 0;
}
