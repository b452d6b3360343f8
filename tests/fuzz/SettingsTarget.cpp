// The settings file: any file loads or is refused, and storing one value keeps the
// other one as it was read.
#include "FuzzSupport.h"

#include "common/Settings.h"

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = [] {
        setenv("XDG_DATA_HOME", fuzzsupport::Folder().c_str(), 1);
        std::filesystem::create_directories(fuzzsupport::Folder() + "/Tarvell/Zentag");
        return true;
    }();
    (void)prepared;
    fuzzsupport::WriteFile("Tarvell/Zentag/Zentag_Settings.json", data, size);

    CJsonPtr loaded(LoadSettings());
    const int tries = GetSnmpTryCount();
    if (SetUsbTimeout(7000) && loaded && GetSnmpTryCount() != tries)
        fuzzsupport::Fail("storing the USB time-out changed SNMPTryCount");
    return 0;
}
