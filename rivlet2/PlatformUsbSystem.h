#pragma once
// The machine as the library meets it at run time: named mutexes are the
// platform's lock files, device paths open their endpoints in the system image, and
// a device is known for its lock by its node or endpoint (platform/devices/DeviceIdentity.h).
// An endpoint that is there but cannot be opened says why on standard error, once
// per endpoint and reason in a process; one that is missing or that nobody serves
// is an unplugged printer, which the caller waits for or reports itself. So that
// it can, the system keeps the last such failure, and the last device that went
// away during a transfer, until it is told to forget them.
#include "rivlet2/IUsbSystem.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace rivlet2 {

// A device that is not there or went away: its endpoint and the system's error.
struct DeviceFailure {
    std::string endpoint;
    int error = 0;
};

class CPlatformUsbSystem final : public IUsbSystem {
public:
    std::unique_ptr<IPortMutex> OpenMutex(const std::string& name) override;
    std::unique_ptr<IUsbHandle> OpenDevice(const std::string& path, DeviceAccess access) override;
    std::string DeviceLockKey(const std::string& path) override;

    // The last failure kept since ForgetDeviceFailure.
    const std::optional<DeviceFailure>& LastDeviceFailure() const { return lastFailure_; }
    void ForgetDeviceFailure() { lastFailure_.reset(); }
    void NoteDeviceFailure(const std::string& endpoint, int error) { lastFailure_ = DeviceFailure{endpoint, error}; }

private:
    void ReportOpenFailure(const std::string& path, int error);

    std::set<std::pair<std::string, int>> reported_;
    std::optional<DeviceFailure> lastFailure_;
};

// The cause of a failed open of a device node: the system's text, for a permission
// error a hint at the lp group, for a busy node a hint at CUPS with the queues that
// CUPS reports printing to it.
std::string DeviceOpenCause(int error, const std::vector<std::string>& printingQueues);

// True for the errors of a printer that is not there (no node, nobody listening).
bool IsUnpluggedError(int error);

} // namespace rivlet2
