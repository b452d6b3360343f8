// A TQZ end to end: any archive is extracted by the unzip library of the program
// folder, its templates are found and each goes to the printer, or the send stops
// with a result code; nothing of the extraction is left in the temporary folder.
#include "FuzzSupport.h"
#include "QuietConsole.h"

#include "FakePort.h"
#include "FakeStatus.h"
#include "FakeVireon.h"

#include "common/ProgramFolder.h"
#include "operations/PrinterOperations.h"
#include "platform/process/Clock.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

const std::string& TempFolder()
{
    static const std::string folder = fuzzsupport::Folder() + "/tmp";
    return folder;
}

// The program folder holds the unzip library that the build made.
void PrepareFolders()
{
    static const std::string program = fuzzsupport::Folder() + "/program/";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(TempFolder());
    std::filesystem::create_symlink(UNZIP32_PATH, program + "UNZIP32.so");
    SetProgramFolderForTesting(&program);
    setenv("TMPDIR", TempFolder().c_str(), 1);
    setenv("XDG_DATA_HOME", fuzzsupport::Folder().c_str(), 1);
}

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

    ops.SendTqz(fuzzsupport::WriteFile("labels.tqz", data, size), true);
    std::error_code error;
    if (!std::filesystem::is_empty(TempFolder(), error) || error) fuzzsupport::Fail("a TQZ left its extraction behind");
    return 0;
}
