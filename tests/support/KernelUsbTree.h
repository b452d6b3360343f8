#pragma once
// A kernel's view of USB printers laid out as sysfs has it, in a folder a test
// points ZENTAG_SYSFS at: class/usbmisc/lpN/device links to the printer interface
// (with its ieee1284_id), whose parent folder is the USB device (idVendor,
// idProduct, serial). Unplugging removes the whole tree.
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

struct KernelUsbPrinter {
    unsigned number = 0;            // lpN
    std::string usbPort = "1-1";    // the USB device's folder name
    std::string vendorId = "0000";  // a vendor the build accepts
    std::string productId = "2000"; // a product number of the maker's first digit
    std::string serial = "000000001";
    bool hasSerial = true;
    std::string ieee1284Id = "MFG:Tarvell;CMD:TPCL;MDL:HX-5170K;CLS:PRINTER;";
};

inline void WriteKernelFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text << "\n";
}

inline void PlugKernelUsbPrinter(const std::string& sysfs, const KernelUsbPrinter& printer)
{
    namespace fs = std::filesystem;
    const fs::path device = fs::path(sysfs) / "devices/pci0000:00/usb1" / printer.usbPort;
    const fs::path interface = device / (printer.usbPort + ":1.0");
    fs::create_directories(interface);
    WriteKernelFile(device / "idVendor", printer.vendorId);
    WriteKernelFile(device / "idProduct", printer.productId);
    if (printer.hasSerial) WriteKernelFile(device / "serial", printer.serial);
    WriteKernelFile(interface / "ieee1284_id", printer.ieee1284Id);
    const fs::path entry = fs::path(sysfs) / "class/usbmisc" / ("lp" + std::to_string(printer.number));
    fs::create_directories(entry);
    fs::create_symlink(interface, entry / "device");
}

inline void UnplugKernelUsbPrinters(const std::string& sysfs) { std::filesystem::remove_all(sysfs); }

} // namespace testsupport
