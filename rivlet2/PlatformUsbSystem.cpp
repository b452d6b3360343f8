/*
 * Binds the library's system interface to the platform: named mutexes and device files are wrapped
 * behind IPortMutex and IUsbHandle. A failed open is sorted into an unplugged device, which is
 * only recorded for the caller, or another cause, which is printed once per endpoint and error.
 * Each handle keeps a reference to the system that opened it, so the system must outlive the
 * handles it hands out. A transfer that finds the device gone is recorded in the same last-failure
 * slot that failed opens use.
 */
#include "rivlet2/PlatformUsbSystem.h"

#include "platform/devices/DeviceFile.h"
#include "platform/devices/DeviceIdentity.h"
#include "platform/devices/Devices.h"
#include "platform/process/Diagnostic.h"
#include "platform/files/NamedMutex.h"
#include "platform/devices/Spooler.h"

#include <cerrno>

namespace rivlet2 {

namespace {

class PlatformMutex final : public IPortMutex {
public:
    explicit PlatformMutex(std::unique_ptr<platform::NamedMutex> mutex) : mutex_(std::move(mutex)) {}
    MutexWaitResult Wait(uint32_t timeoutMs) override { return mutex_->Wait(timeoutMs); }
    void Release() override { mutex_->Release(); }

private:
    std::unique_ptr<platform::NamedMutex> mutex_;
};

class PlatformHandle final : public IUsbHandle {
public:
    PlatformHandle(CPlatformUsbSystem& system, std::unique_ptr<platform::DeviceFile> file)
        : system_(system), file_(std::move(file))
    {
    }
    IoResult Read(uint8_t* buffer, uint32_t size, uint32_t timeoutMs) override
    {
        return Noted(file_->Read(buffer, size, timeoutMs));
    }
    IoResult Write(const uint8_t* data, uint32_t size, uint32_t timeoutMs) override
    {
        return Noted(file_->Write(data, size, timeoutMs));
    }
    bool QueryProtocol(uint32_t& protocol) override { return file_->QueryProtocol(protocol); }
    bool SetProtocol(uint32_t protocol) override { return file_->SetProtocol(protocol); }
    bool Recover() override { return file_->SoftReset(); }

private:
    // Every result passes through unchanged. Only a Gone status also overwrites the system's last
    // failure with this endpoint and error, so the latest departure wins.
    IoResult Noted(const IoResult& result)
    {
        if (result.status == IoStatus::Gone) system_.NoteDeviceFailure(file_->Endpoint(), result.error);
        return result;
    }

    CPlatformUsbSystem& system_;
    std::unique_ptr<platform::DeviceFile> file_;
};

} // namespace

std::unique_ptr<IPortMutex> CPlatformUsbSystem::OpenMutex(const std::string& name)
{
    auto mutex = platform::NamedMutex::Open(name);
    if (!mutex) return nullptr;
    return std::make_unique<PlatformMutex>(std::move(mutex));
}

std::unique_ptr<IUsbHandle> CPlatformUsbSystem::OpenDevice(const std::string& path, DeviceAccess access)
{
    int error = 0;
    auto file = platform::DeviceFile::Open(path, access, &error);
    if (!file) {
        ReportOpenFailure(path, error);
        return nullptr;
    }
    return std::make_unique<PlatformHandle>(*this, std::move(file));
}

std::string CPlatformUsbSystem::DeviceLockKey(const std::string& path) { return platform::DeviceIdentity(path); }

void CPlatformUsbSystem::ReportOpenFailure(const std::string& path, int error)
{
    // An error of 0, or a path with no known endpoint, produces neither a message nor a recorded
    // failure.
    if (error == 0) return;
    std::string endpoint;
    if (!platform::LookupDeviceEndpoint(path, endpoint)) return;
    // Unplugged errors are never printed; each one only replaces the last failure.
    if (IsUnpluggedError(error)) {
        NoteDeviceFailure(endpoint, error);
        return;
    }
    // The set holds (endpoint, error) pairs, so a second EACCES on one endpoint stays silent while
    // an EBUSY on it still prints once.
    if (!reported_.insert({endpoint, error}).second) return;
    std::vector<std::string> printing;
    // Only a busy node asks the spooler which queues print to it; every other error passes an
    // empty list.
    if (error == EBUSY) printing = platform::Spooler::QueuesPrintingTo(endpoint);
    platform::ReportCause("cannot open the USB device " + endpoint, DeviceOpenCause(error, printing));
}

bool IsUnpluggedError(int error)
{
    return error == ENOENT || error == ENODEV || error == ENXIO || error == ECONNREFUSED;
}

std::string DeviceOpenCause(int error, const std::vector<std::string>& printingQueues)
{
    std::string cause = platform::SystemErrorText(error);
    if (error == EACCES || error == EPERM) {
        cause += " (the user may need to be in the lp group)";
    } else if (error == EBUSY) {
        cause += " (CUPS may be printing to it";
        for (size_t i = 0; i < printingQueues.size(); ++i) {
            // Example: queues {a, b} give ": queues a, b", a single queue {a} gives ": queue a",
            // and no queues leave just " (CUPS may be printing to it)".
            cause += i == 0 ? (printingQueues.size() == 1 ? ": queue " : ": queues ") : ", ";
            cause += printingQueues[i];
        }
        cause += ")";
    }
    return cause;
}

} // namespace rivlet2
