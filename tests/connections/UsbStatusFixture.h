#pragma once
// The USB status object's tests: the USB fixture and the shared fake port as the
// printer behind the status object. The port follows the script of read chunks, and
// a read that brings nothing uses up the port's read window on the fake clock
// (2000 ms, or one 500 ms call with read-until-time-out off), as the real port does.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakePort.h"
#include "UsbFixture.h"
#include "connections/CStatus_usb.h"

namespace usbtest {

class UsbStatusFixture : public UsbFixture {
protected:
    // A status object on the fake port (port_ steers it), which answers as a fresh
    // port does; the script and the records stay.
    std::unique_ptr<CStatus_usb> MakeStatus(const std::string& queue = kQueue)
    {
        usb_.openResult = true;
        usb_.dllLoaded = true;
        usb_.writeResults.clear();
        usb_.sendFileResult = 0;
        usb_.onEmptyRead = [this] { Clock().Advance(usb_.readUntilTimeout ? 2000 : 500); };
        return std::make_unique<CStatus_usb>(queue, usb_.Lend());
    }
    void Script(std::vector<std::vector<uint8_t>> pieces) { usb_.readChunks.assign(pieces.begin(), pieces.end()); }
    // The records as new, and read-until-time-out on as on a new port.
    void Forget()
    {
        usb_.ClearRecords();
        usb_.readUntilTimeout = true;
    }

    testsupport::FakePort usb_;
    testsupport::FakePort* port_ = &usb_;
};

} // namespace usbtest
