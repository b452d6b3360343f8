/*
 * Loads the SNMP library from the program folder and binds its init and get functions; the two
 * calls forward to them only while the library and both functions are present.
 */
#include "connections/SnmpBinding.h"

#include "common/LibraryLoader.h"
#include "common/ProgramFolder.h"
#include "platform/process/ModuleName.h"

std::string SnmpLibraryPath()
{
    std::string folder;
    if (!GetProgramFolder(folder)) {
        return {};
    }
    // The folder ends with its separator.
    return folder + platform::ModuleFileName("TvlSNMP.dll");
}

DlSnmpBinding::DlSnmpBinding(const std::string& path)
{
    if (path.empty()) {
        return;
    }
    library_ = LoadLibraryOrReport(path);
    if (!library_.IsLoaded()) {
        return;
    }
    library_.Bind(kTvlSnmpInitName, init_);
    library_.Bind(kTvlSnmpGetName, get_);
    // Missing functions are reported, but the library stays loaded and IsBound stays false.
    if (init_ == nullptr || get_ == nullptr) ReportLibraryNotLoaded(path, "it lacks an export of the SNMP library");
}

bool DlSnmpBinding::IsBound() const { return library_.IsLoaded() && init_ != nullptr && get_ != nullptr; }

// When unbound, both calls answer -1 without calling into the library.
int DlSnmpBinding::SnmpInit(TvlSnmpContext* context, int flag) { return IsBound() ? init_(context, flag) : -1; }

int DlSnmpBinding::GMain2(TvlSnmpContext* context, TvlSnmpRequest* request, int flag, const char* address)
{
    return IsBound() ? get_(context, request, flag, address) : -1;
}
