#include "rivlet2/PlatformUsbSystem.h"

#include "platform/DeviceFile.h"
#include "platform/NamedMutex.h"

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
    explicit PlatformHandle(std::unique_ptr<platform::DeviceFile> file) : file_(std::move(file)) {}
    IoResult Read(uint8_t* buffer, uint32_t size, uint32_t timeoutMs) override
    {
        return file_->Read(buffer, size, timeoutMs);
    }
    IoResult Write(const uint8_t* data, uint32_t size, uint32_t timeoutMs) override
    {
        return file_->Write(data, size, timeoutMs);
    }
    bool QueryProtocol(uint32_t& protocol) override { return file_->QueryProtocol(protocol); }
    bool SetProtocol(uint32_t protocol) override { return file_->SetProtocol(protocol); }
    bool Recover() override { return file_->SoftReset(); }

private:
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
    auto file = platform::DeviceFile::Open(path, access);
    if (!file) return nullptr;
    return std::make_unique<PlatformHandle>(std::move(file));
}

} // namespace rivlet2
