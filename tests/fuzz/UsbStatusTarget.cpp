// The USB status object on any printer replies: the input is a run of pieces, each
// a length byte and that many bytes, handed to the reads in turn; a read after the
// last piece brings nothing and uses up its wait on a fake clock.
#include "FuzzSupport.h"
#include "StatusQueries.h"

#include "connections/CStatus_usb.h"
#include "connections/IPort.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class ReplayedPrinter final : public IPort {
public:
    ReplayedPrinter(const uint8_t* data, size_t size, platform::FakeClock& clock)
        : at_(data), end_(data + size), clock_(clock)
    {
    }

    bool Open(int) override { return true; }
    bool Read(void* buffer, uint32_t size, uint32_t* read) override
    {
        if (read == nullptr) return false;
        *read = 0;
        if (buffer == nullptr || size == 0) return false;
        if (piece_ == 0) {
            if (at_ == end_) {
                clock_.Advance(2000);
                return true;
            }
            const size_t length = *at_++;
            piece_ = std::min<size_t>(length, static_cast<size_t>(end_ - at_));
            if (piece_ == 0) {
                clock_.Advance(2000);
                return true;
            }
        }
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece_, size));
        std::memcpy(buffer, at_, n);
        at_ += n;
        piece_ -= n;
        *read = n;
        return true;
    }
    int32_t Write(const void*, uint32_t size, uint32_t* written) override
    {
        if (written != nullptr) *written = size;
        return -1;
    }
    int32_t SendFile(const void*, uint32_t, const void*, uint32_t, uint32_t*) override { return 0; }
    bool Close() override { return true; }
    bool SetTimeout(uint32_t) override { return true; }
    bool IsDllLoaded() override { return true; }
    void SetReadUntilTimeout(bool) override {}

private:
    const uint8_t* at_;
    const uint8_t* end_;
    size_t piece_ = 0;
    platform::FakeClock& clock_;
};

constexpr const char* kQueue = "Label 1";

// A system image whose one print queue is a USB printer.
void MakeSystemImage()
{
    const std::string reg =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
        "\"Port\"=\"USB001\"\n"
        "\"Printer Driver\"=\"Tarvell HX-5170K\"\n";
    fuzzsupport::WriteFile("HKLM.reg", reinterpret_cast<const uint8_t*>(reg.data()), reg.size());
    setenv("ZENTAG_SYSTEM", fuzzsupport::Folder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", fuzzsupport::Folder().c_str(), 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = (MakeSystemImage(), true);
    (void)prepared;
    if (size == 0) return 0;

    std::string value;
    CStatus_usb::GetConfigurationValue(std::string(reinterpret_cast<const char*>(data), size), "VERSION", &value);

    platform::FakeClock clock;
    platform::ScopedClockOverride useClock(clock);
    CStatus_usb status(kQueue, std::make_unique<ReplayedPrinter>(data + 1, size - 1, clock));
    fuzzsupport::AskEverything(status, data[0]);
    return 0;
}
