#include "connections/VireonLibrary.h"

#include <dlfcn.h>

#include "common/LibraryLoader.h"
#include "common/ProgramFolder.h"
#include "platform/ModuleName.h"

std::string VireonLibraryPath()
{
    std::string folder;
    if (!GetProgramFolder(folder)) {
        return {};
    }
    // The folder ends with its separator.
    return folder + platform::ModuleFileName("VireonHttps.dll");
}

void VireonLibrary::ModuleCloser::operator()(void* module) const { dlclose(module); }

VireonLibrary::VireonLibrary(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    module_.reset(OpenLibraryOrReport(path));
    if (!module_) {
        return;
    }
    void* m = module_.get();
    auto o = reinterpret_cast<PFN_vireon_https_open>(dlsym(m, "vireon_https_open"));
    auto c = reinterpret_cast<PFN_vireon_https_set_credentials>(dlsym(m, "vireon_https_set_credentials"));
    auto e = reinterpret_cast<PFN_vireon_https_exchange>(dlsym(m, "vireon_https_exchange"));
    auto x = reinterpret_cast<PFN_vireon_https_close>(dlsym(m, "vireon_https_close"));
    if (o == nullptr || c == nullptr || e == nullptr || x == nullptr) {
        ReportLibraryNotLoaded(path, "it lacks an export of the HTTPS client");
        module_.reset();
        return;
    }
    open = o;
    setCredentials = c;
    exchange = e;
    close = x;
}
