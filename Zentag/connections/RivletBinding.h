#pragma once
// The USB port's binding of the USB port library: the module and the eight
// functions it calls, looked up by name. Where the module comes from is a
// loader, so tests can hand in a function table of their own instead of the
// library in the program folder.

#include <string>
#include <vector>

#include "platform/process/SharedLibrary.h"
#include "rivlet2/rivlet2.h"

// Opens a library, looks up its symbols and closes it again.
class IModuleLoader {
public:
    IModuleLoader() = default;
    IModuleLoader(const IModuleLoader&) = delete;
    IModuleLoader& operator=(const IModuleLoader&) = delete;
    virtual ~IModuleLoader() = default;

    // Null when the library cannot be loaded.
    virtual void* Open(const std::string& path) = 0;
    // Null when the module has no such symbol.
    virtual void* Symbol(void* module, const char* name) = 0;
    virtual void Close(void* module) = 0;
};

// Shared libraries of the file system, loaded with every symbol resolved at
// once and kept out of the global namespace. The loader owns what it opened: a
// module not closed is unloaded with the loader.
class DlModuleLoader final : public IModuleLoader {
public:
    DlModuleLoader() = default;
    ~DlModuleLoader() override = default;

    void* Open(const std::string& path) override;
    void* Symbol(void* module, const char* name) override;
    void Close(void* module) override;

private:
    platform::SharedLibrary* Find(void* module);

    std::vector<platform::SharedLibrary> open_;
};

// All null while unbound; after a successful load the module and the eight
// functions are set, and QMGetLastDeviceError too when the library has it (a
// library without it works, only without the causes of device failures). The
// module belongs to the loader that opened it.
struct Rivlet2Dll {
    void* module = nullptr;
    PFN_QMFileInit QMFileInit = nullptr;
    PFN_QMWriteFileWithPacketSize QMWriteFileWithPacketSize = nullptr;
    PFN_QMReadFileWithPacketSize QMReadFileWithPacketSize = nullptr;
    PFN_QMWriteFileWithPacketSizeEz QMWriteFileWithPacketSizeEz = nullptr;
    PFN_QMReadFileWithPacketSizeEz QMReadFileWithPacketSizeEz = nullptr;
    PFN_QMResetPort QMResetPort = nullptr;
    PFN_QMLockPort QMLockPort = nullptr;
    PFN_QMUnlockPort QMUnlockPort = nullptr;
    PFN_QMGetLastDeviceError QMGetLastDeviceError = nullptr;

    void Clear() { *this = Rivlet2Dll{}; }
};

// The library's file in the program folder, empty when the folder is unknown.
std::string Rivlet2LibraryPath();

// Clears the binding, loads the library from the program folder and binds the
// eight functions. When the library or any function is missing the module is
// closed again and the binding left clear. True when bound.
bool LoadRivlet2Dll(IModuleLoader& loader, Rivlet2Dll* binding);

// Closes the module when one is loaded and clears the binding.
void FreeRivlet2Dll(IModuleLoader& loader, Rivlet2Dll* binding);
