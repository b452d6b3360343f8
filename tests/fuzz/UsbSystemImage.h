#pragma once
// A system image whose one print queue is a USB printer, in the fuzz folder.
#include "FuzzSupport.h"

#include <cstdlib>
#include <string>

namespace fuzzsupport {

inline constexpr const char* kUsbQueue = "Label 1";

inline void MakeUsbSystemImage()
{
    const std::string reg =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
        "\"Port\"=\"USB001\"\n"
        "\"Printer Driver\"=\"Tarvell HX-5170K\"\n";
    WriteFile("HKLM.reg", reinterpret_cast<const uint8_t*>(reg.data()), reg.size());
    setenv("ZENTAG_SYSTEM", Folder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
}

} // namespace fuzzsupport
