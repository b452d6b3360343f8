#include "connections/RivletBinding.h"

#include <dlfcn.h>

#include "common/DebugLog.h"
#include "common/LibraryLoader.h"
#include "common/ProgramFolder.h"
#include "platform/ModuleName.h"

void* DlModuleLoader::Open(const std::string& path) { return OpenLibraryOrReport(path); }

void* DlModuleLoader::Symbol(void* module, const char* name) { return dlsym(module, name); }

void DlModuleLoader::Close(void* module) { dlclose(module); }

std::string Rivlet2LibraryPath()
{
    std::string folder;
    if (!GetProgramFolder(folder)) {
        return {};
    }
    // The folder ends with its separator.
    return folder + platform::ModuleFileName("rivlet2.dll");
}

namespace {

template <typename Fn>
bool Bind(IModuleLoader& loader, void* module, const char* name, Fn* slot)
{
    void* symbol = loader.Symbol(module, name);
    *slot = reinterpret_cast<Fn>(symbol);
    return symbol != nullptr;
}

} // namespace

bool LoadRivlet2Dll(IModuleLoader& loader, Rivlet2Dll* binding)
{
    WriteDebugLog("LoadRivlet2Dll - Start.");
    binding->Clear();

    const std::string path = Rivlet2LibraryPath();
    if (path.empty()) {
        return false;
    }
    bool ok = false;
    binding->module = loader.Open(path);
    if (binding->module == nullptr) {
        WriteDebugLog("*ERR: Failed to LoadLibrary.");
    } else {
        void* m = binding->module;
        // Every lookup runs, so the binding is complete or the module goes.
        ok = Bind(loader, m, "QMFileInit", &binding->QMFileInit);
        ok = Bind(loader, m, "QMWriteFileWithPacketSize", &binding->QMWriteFileWithPacketSize) && ok;
        ok = Bind(loader, m, "QMReadFileWithPacketSize", &binding->QMReadFileWithPacketSize) && ok;
        ok = Bind(loader, m, "QMWriteFileWithPacketSizeEz", &binding->QMWriteFileWithPacketSizeEz) && ok;
        ok = Bind(loader, m, "QMReadFileWithPacketSizeEz", &binding->QMReadFileWithPacketSizeEz) && ok;
        ok = Bind(loader, m, "QMResetPort", &binding->QMResetPort) && ok;
        ok = Bind(loader, m, "QMUnlockPort", &binding->QMUnlockPort) && ok;
        ok = Bind(loader, m, "QMLockPort", &binding->QMLockPort) && ok;
        if (!ok) {
            WriteDebugLog("*ERR: Failed to GetProcAddress");
        }
    }
    if (!ok) {
        FreeRivlet2Dll(loader, binding);
    }
    WriteDebugLog("LoadRivlet2Dll - End. bResult = %d", ok ? 1 : 0);
    return ok;
}

void FreeRivlet2Dll(IModuleLoader& loader, Rivlet2Dll* binding)
{
    if (binding->module != nullptr) {
        loader.Close(binding->module);
    }
    binding->Clear();
}
