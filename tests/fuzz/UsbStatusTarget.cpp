// The USB status object on any printer replies: after a question byte, the input
// is the printer's answers (ReplayedPrinter.h).
#include "FuzzSupport.h"
#include "ReplayedPrinter.h"
#include "StatusQueries.h"
#include "UsbSystemImage.h"

#include "connections/CStatus_usb.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = (fuzzsupport::MakeUsbSystemImage(), true);
    (void)prepared;
    if (size == 0) return 0;

    std::string value;
    CStatus_usb::GetConfigurationValue(std::string(reinterpret_cast<const char*>(data), size), "VERSION", &value);

    platform::FakeClock clock;
    platform::ScopedClockOverride useClock(clock);
    fuzzsupport::Answers answers(data + 1, size - 1, clock);
    CStatus_usb status(fuzzsupport::kUsbQueue, std::make_unique<fuzzsupport::ReplayedPrinter>(answers));
    fuzzsupport::AskEverything(status, data[0]);
    return 0;
}
