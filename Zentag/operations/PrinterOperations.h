#pragma once
// The operations object: main creates it, hands it the connection objects of the
// target and calls one of its operations per run. It only borrows what it is given
// and keeps nothing between operations but the label of the file last transferred.
//
// Its public face is the operations main calls and what sets them up. The steps the
// operation files share are private here or members of the transfer steps
// (TransferSteps.h); the package and template readers are functions of their own
// (RpkReader.h, Tq3Reader.h). The members live in files named after their group:
// the frame and the device check (PrinterOperations.cpp, OperationFrame.cpp), the
// transfer steps (OperationsTransfer.cpp), the sends (OperationsSend.cpp), the queries
// (OperationsQueries.cpp), fonts (OperationsFonts.cpp), certificates
// (OperationsCertificates.cpp), package saving (OperationsSave.cpp) and the zipped,
// CSV and multi-file sends (OperationsMultiSend.cpp).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connections/IPort.h"
#include "connections/IStatus.h"
#include "connections/IVireon.h"
#include "connections/StatusBlock.h"
#include "connections/UserFontEntry.h"
#include "common/ConsoleWriter.h"
#include "common/MediaInfo.h"
#include "common/ResultTable.h"
#include "operations/DataBuffer.h"
#include "operations/OperationFrame.h"
#include "operations/PackageRead.h"
#include "operations/TransferSteps.h"
#include "common/Tq3HeaderInfo.h"

class CWholeFile;
namespace platform {
class PrivateTempFolder;
}

class CPrinterOperations {
public:
    CPrinterOperations() = default;
    ~CPrinterOperations() = default;
    CPrinterOperations(const CPrinterOperations&) = delete;
    CPrinterOperations& operator=(const CPrinterOperations&) = delete;

    // Stores the five borrowed pointers; any of them may be null (the operations
    // then answer 200, or skip the console and HTTPS client).
    void SetPortInstances(IPort* dataPort, IPort* firmware, IStatus* statusObject, IVireon* client,
                          CConsoleWriter* writer);

    // ---- Sends --------------------------------------------------------------
    ResultCode SendBin(const std::string& path);
    ResultCode SendRpk(const std::string& path, bool checkCountry);
    ResultCode SendTq3(const std::string& path, bool checkCountry);
    ResultCode SendTqz(const std::string& path, bool checkCountry);
    ResultCode SendCsv(const std::string& path, int language);
    ResultCode SendFiles(const std::vector<std::string>& paths, bool checkCountry, bool usbConnection);

    // ---- Information queries and the restart --------------------------------
    ResultCode GetMedia(MediaInfo* media);
    ResultCode GetDeviceName(std::string* name);
    ResultCode GetDeviceCode(std::string* code);
    ResultCode GetFirmwareVersion(std::string* version);
    ResultCode GetCountryCode(std::string* country);
    ResultCode GetTotalPageCount(std::string* pages);
    ResultCode GetMDMStatus(std::string* text);
    ResultCode Restart();
    ResultCode GetMemory(uint32_t* bytes, bool total);
    // *count: the number of bytes wanted on entry (the buffer holds at least that
    // many), the number read on return.
    ResultCode ReadBuffer(uint8_t* buffer, uint32_t* count);

    // ---- User fonts -----------------------------------------------------------
    // index -1 asks for the first free index.
    ResultCode SendFont(const std::string& path, int index, const std::string& name);
    ResultCode SaveBin(const std::string& path, unsigned index, const std::string& name);
    ResultCode GetFonts(std::vector<UserFontEntry>* fonts);
    ResultCode RemoveFont(const std::string& index);

    // ---- Certificates ---------------------------------------------------------
    ResultCode SendClientCertificate(const std::string& path, const std::string& password);
    ResultCode SendCaCertificate(const std::string& path);
    ResultCode GetClientCertificates(std::string* text);
    ResultCode GetCaCertificates(std::string* text);
    ResultCode RemoveClientCertificate(std::string index);
    ResultCode RemoveCaCertificate(std::string index);

    // ---- Packages built on disk -------------------------------------------------
    ResultCode SaveRpk(const std::string& path, int language);
    ResultCode SaveBinRpk(const std::string& path);
    ResultCode SaveCsvRpk(const std::string& path, int language);
    ResultCode SaveTq3Rpk(const std::string& path);
    // The file the last save operation left for the user; empty when it saved none.
    const std::string& SavedFilePath() const { return savedFilePath; }

    // True when the target is a print queue on a USB port (main allows font files
    // in a file list then).
    bool IsUsbConnection(const std::string& printer, const std::string& ip);

    // ---- Steps still reached by their tests ------------------------------------
    // Only the operation files call these; they stay here until their tests go
    // through the operations that use them.
    // The model-name check of a package (OperationsQueries.cpp).
    ResultCode VerifyDeviceCodeOrName(std::string modelName);

    // Conversion into a package (source ".csv" or ".bin"): makes *work, a private
    // temporary folder that the caller owns from then on, and stores the path of the
    // package inside it in *package before converting (OperationsSave.cpp).
    ResultCode ConvertFileToRPKFile(const std::string& source, platform::PrivateTempFolder* work, std::string* package,
                                    int language);

    // The font file of SendFont and SaveBin (OperationsFonts.cpp).
    ResultCode createFontBinaryFile(std::string* fontFilePath, const std::string& fontPath, int index,
                                    const std::string& name, int* indexUsed, int16_t* checksum);

private:
    // Runs an operation inside the frame of every operation (OperationFrame.h).
    ResultCode RunFrame(const OperationFrameSpec& spec, const std::function<ResultCode(OperationScope&)>& steps);

    // -1 when the printer is idle, its series and model are supported and the
    // named operation is supported for them; otherwise a result code (DeviceSupport.h).
    ResultCode CheckStatusAndSupportedDevice(const char* operationName);
    // A reader refused the file: the status cache goes as after any failed step.
    ResultCode DropCacheOnFailure(ResultCode result);
    // Reads a template file that must be made for the printer of the given codes:
    // 111 when its series or model differs (the cache stays then).
    ResultCode ReadTq3FileHeaderFor(char deviceSeries, char deviceModel, const std::string& path, PackageRead* read);

    // The font steps (OperationsFonts.cpp).
    ResultCode checkIfFontSupported();
    ResultCode removeFonts(const std::string& index);

    // The certificate step, under the transfer time limit (OperationsCertificates.cpp).
    ResultCode SendCertificateFile(const CDataBuffer& block, IPort* target);

    // The steps of SendTqz between making its folder and removing it.
    ResultCode SendExtractedTemplates(const std::string& path, const platform::PrivateTempFolder& work,
                                      bool checkCountry);
    // A package built for the user must be one that the package reader takes.
    ResultCode CheckBuiltPackage(const std::string& package, const std::string& source);

    // The console and the HTTPS client may be missing: these check before use.
    void PrintLine(const std::string& text) const;
    bool HttpTransferOn() const;

    IPort* port = nullptr;
    IPort* firmwarePort = nullptr;
    IStatus* status = nullptr;
    IVireon* vireon = nullptr;
    CConsoleWriter* console = nullptr;
    // The transfer steps, bound to the same objects (TransferSteps.h).
    CTransferSteps transfer;
    std::string savedFilePath;
};
