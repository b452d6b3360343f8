#pragma once
// The operations object: main creates it, hands it the connection objects of the
// target and calls one of its operations per run. It only borrows what it is given.
//
// Only the readiness check is built so far: every device command below answers it
// (200 without connection objects) and is completed in place as its operation is
// built.
#include <cstdint>
#include <string>
#include <vector>

#include "connections/IPort.h"
#include "connections/IStatus.h"
#include "connections/IVireon.h"
#include "connections/UserFontEntry.h"
#include "frontend/ConsoleWriter.h"
#include "frontend/MediaInfo.h"
#include "frontend/ResultTable.h"

class CPrinterOperations {
public:
    CPrinterOperations() = default;
    CPrinterOperations(const CPrinterOperations&) = delete;
    CPrinterOperations& operator=(const CPrinterOperations&) = delete;

    // Stores the five borrowed pointers; any of them may be null.
    void SetPortInstances(IPort* dataPort, IPort* firmwarePort, IStatus* status, IVireon* vireon,
                          CConsoleWriter* console);

    // True when the target is a print queue on a USB port.
    bool IsUsbConnection(const std::string& printer, const std::string& ip);

    // Sends.
    ResultCode SendBin(const std::string& path);
    ResultCode SendRpk(const std::string& path, bool checkCountry);
    ResultCode SendTq3(const std::string& path, bool checkCountry);
    ResultCode SendTqz(const std::string& path, bool checkCountry);
    ResultCode SendCsv(const std::string& path, int language);
    ResultCode SendFiles(const std::vector<std::string>& paths, bool checkCountry, bool usbConnection);

    // Information queries and the restart.
    ResultCode GetMedia(MediaInfo* media);
    ResultCode GetDeviceName(std::string* name);
    ResultCode GetFirmwareVersion(std::string* version);
    ResultCode GetCountryCode(std::string* country);
    ResultCode GetTotalPageCount(std::string* pages);
    ResultCode GetMDMStatus(std::string* text);
    ResultCode Restart();
    ResultCode GetMemory(uint32_t* bytes, bool total);
    ResultCode ReadBuffer(uint8_t* buffer, uint32_t* count);

    // User fonts.
    ResultCode SendFont(const std::string& path, int index, const std::string& name);
    ResultCode SaveBin(const std::string& path, unsigned index, const std::string& name);
    ResultCode GetFonts(std::vector<UserFontEntry>* fonts);
    ResultCode RemoveFont(const std::string& index);

    // Certificates.
    ResultCode SendClientCertificate(const std::string& path, const std::string& password);
    ResultCode SendCaCertificate(const std::string& path);
    ResultCode GetClientCertificates(std::string* text);
    ResultCode GetCaCertificates(std::string* text);
    ResultCode RemoveClientCertificate(std::string index);
    ResultCode RemoveCaCertificate(std::string index);

    // Packages built on disk.
    ResultCode SaveRpk(const std::string& path, int language);

private:
    // -1 when the connection objects are set and the status object is ready (114
    // accepted where `accept114`); else 200 or the status object's answer.
    ResultCode CheckReadiness(bool accept114);
    // The body of an operation that is not built yet: its readiness result, or 0.
    ResultCode NotBuiltYet(const char* name, bool accept114);

    IPort* port = nullptr;
    IPort* firmwarePort = nullptr;
    IStatus* status = nullptr;
    IVireon* vireon = nullptr;
    CConsoleWriter* console = nullptr;
    uint32_t transferTimeout = 600000;  // ms
    std::string fileLabel;
};
