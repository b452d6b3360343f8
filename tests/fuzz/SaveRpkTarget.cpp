// The saved-package round trip: any template file that /save_rpk: saves reads back
// through the package reader, which must take every package the program wrote.
#include "FuzzSupport.h"
#include "QuietConsole.h"

#include "FakePort.h"
#include "FakeStatus.h"
#include "FakeVireon.h"

#include "common/ProgramFolder.h"
#include "operations/PrinterOperations.h"
#include "operations/RpkReader.h"
#include "platform/process/Clock.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The program's folder (no converter build in it: the program packs the template
// itself), its temporary folder and the working folder the package lands in.
void PrepareFolders()
{
    static const std::string program = fuzzsupport::Folder() + "/program/";
    for (const char* folder : {"/program", "/tmp", "/work"})
        std::filesystem::create_directories(fuzzsupport::Folder() + folder);
    SetProgramFolderForTesting(&program);
    setenv("TMPDIR", (fuzzsupport::Folder() + "/tmp").c_str(), 1);
    setenv("XDG_DATA_HOME", fuzzsupport::Folder().c_str(), 1);
}

// In the working folder for the life of the object; the fuzzer's paths are its own.
class InWorkingFolder {
public:
    InWorkingFolder() : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(fuzzsupport::Folder() + "/work");
    }
    ~InWorkingFolder()
    {
        std::error_code error;
        std::filesystem::current_path(previous_, error);
    }
    InWorkingFolder(const InWorkingFolder&) = delete;
    InWorkingFolder& operator=(const InWorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = (PrepareFolders(), true);
    (void)prepared;

    fuzzsupport::QuietConsole quiet;
    CScopedConsoleSink useQuiet(quiet);
    platform::FakeClock clock;
    platform::ScopedClockOverride useClock(clock);
    testsupport::Wire wire;
    testsupport::FakePort dataPort(&wire, "data");
    testsupport::FakePort firmwarePort(&wire, "port");
    testsupport::FakeStatus status(&wire, &clock);
    testsupport::FakeVireon vireon(&wire);
    CConsoleWriter console;
    CPrinterOperations ops;
    ops.SetPortInstances(&dataPort, &firmwarePort, &status, &vireon, &console);

    const std::string source = fuzzsupport::WriteFile("form.tq3", data, size);
    const InWorkingFolder inWork;
    if (ops.SaveTq3Rpk(source) == kResultSuccess) {
        const std::string saved = ops.SavedFilePath();
        PackageRead read;
        const ResultCode result = ReadRpkFile(saved, &read);
        std::filesystem::remove(saved);
        if (result != kResultSuccess) fuzzsupport::Fail("a saved package that the package reader refuses");
    }
    return 0;
}
