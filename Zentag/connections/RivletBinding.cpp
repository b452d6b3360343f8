/*
 * Loads the USB port library from the program folder and binds its functions by name through a
 * module loader, undoing the load when any required function is missing. DlModuleLoader keeps each
 * opened library in a list, hands out its handle, and closes a module by erasing it from the list.
 * LoadRivlet2Dll and FreeRivlet2Dll must be given the same loader, since the module belongs to it.
 */
#include "connections/RivletBinding.h"

#include <algorithm>
#include <utility>

#include "common/DebugLog.h"
#include "common/LibraryLoader.h"
#include "common/ProgramFolder.h"
#include "platform/process/ModuleName.h"

void* DlModuleLoader::Open(const std::string& path)
{
    platform::SharedLibrary library = LoadLibraryOrReport(path);
    if (!library.IsLoaded()) {
        return nullptr;
    }
    // The handle is read before the library moves into the list, and stays the key that Symbol and
    // Close search by.
    void* module = library.Handle();
    open_.push_back(std::move(library));
    return module;
}

platform::SharedLibrary* DlModuleLoader::Find(void* module)
{
    auto it = std::find_if(open_.begin(), open_.end(),
                           [module](const platform::SharedLibrary& library) { return library.Handle() == module; });
    return it != open_.end() ? &*it : nullptr;
}

void* DlModuleLoader::Symbol(void* module, const char* name)
{
    platform::SharedLibrary* library = Find(module);
    return library != nullptr ? library->Symbol(name) : nullptr;
}

void DlModuleLoader::Close(void* module)
{
    if (platform::SharedLibrary* library = Find(module)) {
        // The index comes from the found element's address within the vector; erasing it destroys
        // the library and so unloads it.
        open_.erase(open_.begin() + (library - open_.data()));
    }
}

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
    // The slot is written even when the symbol is missing, so it ends null rather than keeping an
    // old value.
    void* symbol = loader.Symbol(module, name);
    *slot = reinterpret_cast<Fn>(symbol);
    return symbol != nullptr;
}

} // namespace

bool LoadRivlet2Dll(IModuleLoader& loader, Rivlet2Dll* binding)
{
    WriteDebugLog("LoadRivlet2Dll - Start.");
    // Clearing first means a failed load, even one stopped by an empty path below, leaves every
    // slot null.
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
        // This lookup's result is left out of ok, so a library without it still binds.
        Bind(loader, m, "QMGetLastDeviceError", &binding->QMGetLastDeviceError);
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
