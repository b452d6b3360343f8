/*
 * Loads a shared library and passes a failed load's path and error to ReportCause, once per path:
 * the set of reported paths is shared under a mutex.
 */
#include "common/LibraryLoader.h"

#include <mutex>
#include <set>

#include "platform/process/Diagnostic.h"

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

platform::SharedLibrary LoadLibraryOrReport(const std::string& path)
{
    platform::SharedLibrary library(path);
    if (!library.IsLoaded()) ReportLibraryNotLoaded(path, library.LoadError());
    return library;
}
