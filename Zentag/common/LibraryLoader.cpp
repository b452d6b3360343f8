#include "common/LibraryLoader.h"

#include <dlfcn.h>

#include <mutex>
#include <set>

#include "platform/Diagnostic.h"

void* OpenLibrary(const std::string& path, std::string* error)
{
    if (error != nullptr) error->clear();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr || error == nullptr) return module;
    const char* why = dlerror();
    std::string reason = why != nullptr ? why : "unknown reason";
    // The loader puts the path in front of most of its reasons.
    if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    *error = reason;
    return nullptr;
}

void ReportLibraryNotLoaded(const std::string& path, const std::string& reason)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!reported.insert(path).second) return;
    }
    platform::ReportCause("cannot load " + path, reason);
}

void* OpenLibraryOrReport(const std::string& path)
{
    std::string reason;
    void* module = OpenLibrary(path, &reason);
    if (module == nullptr) ReportLibraryNotLoaded(path, reason);
    return module;
}
