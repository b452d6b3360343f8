/*
 * Finds and binds the HTTPS client library. The constructor loads the file at the given path,
 * resolves the four entry points and publishes them only when all four resolve. IsBound, which
 * tests close, is therefore true only for a complete binding.
 */
#include "connections/VireonLibrary.h"

#include "common/LibraryLoader.h"
#include "common/ProgramFolder.h"
#include "platform/process/ModuleName.h"

std::string VireonLibraryPath()
{
    std::string folder;
    if (!GetProgramFolder(folder)) {
        return {};
    }
    // The folder ends with its separator.
    return folder + platform::ModuleFileName("VireonHttps.dll");
}

VireonLibrary::VireonLibrary(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    library_ = LoadLibraryOrReport(path);
    if (!library_.IsLoaded()) {
        return;
    }
    // Lookups land in locals first, so a library that lacks any export leaves every public pointer
    // null.
    PFN_vireon_https_open o = nullptr;
    PFN_vireon_https_set_credentials c = nullptr;
    PFN_vireon_https_exchange e = nullptr;
    PFN_vireon_https_close x = nullptr;
    // Every lookup runs, so that the library names all it lacks.
    bool found = library_.Bind("vireon_https_open", o);
    found = library_.Bind("vireon_https_set_credentials", c) && found;
    found = library_.Bind("vireon_https_exchange", e) && found;
    found = library_.Bind("vireon_https_close", x) && found;
    if (!found) {
        ReportLibraryNotLoaded(path, "it lacks an export of the HTTPS client");
        library_.Unload();
        return;
    }
    open = o;
    setCredentials = c;
    exchange = e;
    close = x;
}
