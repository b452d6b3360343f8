#include "connections/SnmpBinding.h"

#include <dlfcn.h>

#include "common/LibraryLoader.h"
#include "common/ProgramFolder.h"
#include "platform/ModuleName.h"

std::string SnmpLibraryPath()
{
    std::string folder;
    if (!GetProgramFolder(folder)) {
        return {};
    }
    // The folder ends with its separator.
    return folder + platform::ModuleFileName("TvlSNMP.dll");
}

void DlSnmpBinding::ModuleCloser::operator()(void* module) const { dlclose(module); }

DlSnmpBinding::DlSnmpBinding(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    module_.reset(OpenLibraryOrReport(path));
    if (!module_) {
        return;
    }
    init_ = reinterpret_cast<TvlSnmpInitFn>(dlsym(module_.get(), kTvlSnmpInitName));
    get_ = reinterpret_cast<TvlSnmpGetFn>(dlsym(module_.get(), kTvlSnmpGetName));
    if (init_ == nullptr || get_ == nullptr) ReportLibraryNotLoaded(path, "it lacks an export of the SNMP library");
}

bool DlSnmpBinding::IsBound() const { return module_ != nullptr && init_ != nullptr && get_ != nullptr; }

int DlSnmpBinding::SnmpInit(TvlSnmpContext* context, int flag) { return IsBound() ? init_(context, flag) : -1; }

int DlSnmpBinding::GMain2(TvlSnmpContext* context, TvlSnmpRequest* request, int flag, const char* address)
{
    return IsBound() ? get_(context, request, flag, address) : -1;
}
