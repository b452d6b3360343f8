#include "common/Settings.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "common/DebugLog.h"
#include "common/FileUtils.h"
#include "platform/process/Diagnostic.h"
#include "platform/files/FileLock.h"
#include "platform/files/FileReplace.h"
#include "platform/files/OwnFile.h"
#include "platform/files/Paths.h"

namespace {

constexpr const char* kUsbTimeoutKey = "usb_timeout";
constexpr const char* kSnmpTryCountKey = "SNMPTryCount";

// A store that cannot get the lock in this time fails instead of hanging.
constexpr std::chrono::seconds kLockWait{10};

bool StoreValue(const char* key, unsigned value)
{
    // Reading, changing and writing happen under one lock, so that runs storing at
    // the same time keep each other's values. The lock is a file of its own: the
    // settings file is replaced by every store.
    const std::string path = GetSettingsPath();
    std::unique_ptr<platform::FileLock> lock;
    if (!path.empty() && platform::CreateFolders(GetFileFolder(path))) {
        lock = std::make_unique<platform::FileLock>(path + ".lock", kLockWait);
        if (!lock->Held()) {
            WriteDebugLog("ERR - settings lock error(%u).", static_cast<unsigned>(errno));
            return false;
        }
    }

    CJsonPtr settings(LoadSettings());
    if (!settings) settings.reset(CreateDefaultSettings());
    if (!settings) {
        WriteDebugLog("ERR - failed to generate the default JSON config.");
        return false;
    }
    cJSON* number = cJSON_CreateNumber(static_cast<double>(value));
    if (number == nullptr) {
        WriteDebugLog("ERR - cJSON_CreateNumber error.");
        return false;
    }
    // The key is found without regard to case and takes the spelling given here.
    if (cJSON_GetObjectItem(settings.get(), key) != nullptr) {
        if (!cJSON_ReplaceItemInObject(settings.get(), key, number)) {
            cJSON_Delete(number);
            return false;
        }
    } else if (!cJSON_AddItemToObject(settings.get(), key, number)) {
        cJSON_Delete(number);
        return false;
    }
    return SaveSettings(settings.get());
}

} // namespace

std::string GetSettingsPath()
{
    std::string folder = platform::GetLocalAppDataFolder();
    if (folder.empty()) return {};
    return platform::JoinPath(folder, "Tarvell/Zentag/Zentag_Settings.json");
}

cJSON* LoadSettings()
{
    std::string path = GetSettingsPath();
    if (path.empty()) return nullptr;
    // A FIFO, a device or a huge file there is read as no settings at all.
    std::string text;
    try {
        if (platform::ReadOwnFile(path, text) != platform::OwnFileStatus::Read) return nullptr;
    } catch (const std::bad_alloc&) {
        WriteDebugLog("malloc or realloc error(%u).Alloc size:%d", static_cast<unsigned>(ENOMEM),
                      static_cast<int>(std::min<uint64_t>(platform::kOwnFileMaxSize,
                                                          static_cast<uint64_t>(std::numeric_limits<int>::max()))));
        return nullptr;
    }

    cJSON* root = cJSON_Parse(text.c_str());
    if (root == nullptr) {
        const char* error = cJSON_GetErrorPtr();
        if (error != nullptr)
            WriteDebugLog("ERR - JSON Error before: %s", error);
        else
            WriteDebugLog("ERR - Unknown cJSON_GetErrorPtr error.");
        return nullptr;
    }
    // Only an object can hold the settings; anything else is an invalid file, which
    // the next store replaces by the defaults.
    if (!cJSON_IsObject(root)) {
        WriteDebugLog("ERR - JSON root is not an object.");
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
}

cJSON* CreateDefaultSettings()
{
    CJsonPtr settings(cJSON_CreateObject());
    if (!settings) {
        WriteDebugLog("ERR - cJSON_CreateObject error.");
        return nullptr;
    }
    if (cJSON_AddNumberToObject(settings.get(), kUsbTimeoutKey, kDefaultUsbTimeoutMs) == nullptr ||
        cJSON_AddNumberToObject(settings.get(), kSnmpTryCountKey, kDefaultSnmpTryCount) == nullptr) {
        WriteDebugLog("ERR - cJSON_CreateNumber error.");
        return nullptr;
    }
    return settings.release();
}

bool SaveSettings(cJSON* settings)
{
    if (settings == nullptr) return false;
    char* text = cJSON_Print(settings);
    if (text == nullptr) {
        WriteDebugLog("ERR - cJSON_Print error.");
        return false;
    }
    std::string content(text);
    cJSON_free(text);

    std::string path = GetSettingsPath();
    if (path.empty() || !platform::CreateFolders(GetFileFolder(path))) {
        const int error = path.empty() ? ENOENT : errno;
        WriteDebugLog("ERR - fopen_s error(%u).", static_cast<unsigned>(error));
        if (!path.empty()) platform::NoteCause("cannot save " + path, platform::SystemErrorText(error));
        return false;
    }
    // Written beside the file and renamed over it: a crash or a full disk leaves
    // the stored values as they were, and a reader never sees half a file.
    if (!platform::ReplaceFileContent(path, content)) {
        const int error = errno;
        WriteDebugLog("ERR - fopen_s error(%u).", static_cast<unsigned>(error));
        // What is not a regular file was named already, when it was read.
        if (error != EISDIR && error != EINVAL)
            platform::NoteCause("cannot save " + path, platform::SystemErrorText(error));
        return false;
    }
    return true;
}

bool SetUsbTimeout(unsigned ms) { return StoreValue(kUsbTimeoutKey, ms); }

bool SetSnmpTryCount(unsigned count) { return StoreValue(kSnmpTryCountKey, count); }

int GetSnmpTryCount()
{
    CJsonPtr settings(LoadSettings());
    if (!settings) return kDefaultSnmpTryCount;
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(settings.get(), kSnmpTryCountKey);
    if (!cJSON_IsNumber(item)) return kDefaultSnmpTryCount;
    // The fraction is dropped; values beyond the int range saturate.
    double value = std::trunc(item->valuedouble);
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}
