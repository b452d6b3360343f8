#pragma once
// The operations object: main creates it, hands it the connection objects of the
// target and calls one of its operations per run. It only borrows what it is given
// and keeps nothing between operations but the label of the file last transferred.
//
// Every member is declared here once; the members live in files named after their
// group: the frame and the device check (PrinterOperations.cpp, OperationFrame.cpp),
// the readers (RpkReader.cpp, Tq3Reader.cpp), the transfer steps
// (OperationsTransfer.cpp), the sends (OperationsSend.cpp), the queries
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
#include "common/Tq3HeaderInfo.h"

class CWholeFile;
class IByteSource;
struct RpkReadout;
namespace platform {
class PrivateTempFolder;
}

class CPrinterOperations {
public:
    static constexpr uint32_t kTransferTimeoutMs = 600000;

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

    // ---- Device check (also the key of the per-operation support rules) --------
    // -1 when the printer is idle, its series and model are supported and the
    // named operation is supported for them; otherwise a result code. Any failure
    // clears the status cache.
    ResultCode CheckStatusAndSupportedDevice(const char* operationName);

    // ---- Readers of packages and template files ---------------------------------
    // Every failure clears the status cache. See RpkReader.h and Tq3Reader.h.
    ResultCode ReadRpkFile(const std::string& path, std::string* modelName, std::vector<Tq3HeaderInfo>* records,
                           int* restart, int* reconnect, char* series, char* model, char* country);
    // The same, keeping the package's bytes in `package` (when it could be read):
    // the bytes that were checked are the bytes that are sent.
    ResultCode ReadRpkFile(const std::string& path, CWholeFile* package, std::string* modelName,
                           std::vector<Tq3HeaderInfo>* records, int* restart, int* reconnect, char* series, char* model,
                           char* country);
    // The same, into one record of what was read.
    ResultCode ReadRpkFile(const std::string& path, RpkReadout* out);
    // The record walk over the `size` bytes that follow the first lead-in.
    ResultCode ParseRpkRecords(const uint8_t* data, uint64_t size, std::vector<Tq3HeaderInfo>* records, int* restart,
                               int* reconnect, char* series, char* model, char* country);
    // Only the first header of the file is read; `series` and `model` may be null.
    ResultCode ReadTq3FileHeader(const std::string& path, std::vector<Tq3HeaderInfo>* records, int* restart,
                                 int* reconnect, char* series, char* model, char* country);
    // The same for a file that must be made for the printer of the given codes: 111
    // when its series or model differs.
    ResultCode ReadTq3FileHeaderFor(char deviceSeries, char deviceModel, const std::string& path,
                                    std::vector<Tq3HeaderInfo>* records, int* restart, int* reconnect, char* country);

    // ---- Transfer and verification steps ----------------------------------------
    // Opens the port, writes the bytes, optionally reads the 5-byte reply, closes.
    ResultCode SendDataCommon(const void* bytes, uint32_t count, IPort* target, bool readReply);
    ResultCode SendDataCommon(IByteSource& bytes, IPort* target, bool readReply);
    // With `loaded`, its bytes are sent instead of the file's at `path`.
    ResultCode SendFileCommon(const std::string& path, IPort* target, bool readReply,
                              const CWholeFile* loaded = nullptr);
    ResultCode SendFileCommon_TQ3(const std::string& path, IPort* target);
    ResultCode VireonSendFile(std::string path, const CWholeFile* loaded = nullptr);
    ResultCode CheckVireonCommunication();
    ResultCode VerifySeriesAndModelCode(char series, char model);
    ResultCode VerifyCountryCode(char country);
    // `restart` and `reconnect` are the readers' flags; `templateFile` is true for
    // one template-data file, false for a package. A package already read
    // (`loaded`) is sent from those bytes.
    ResultCode SendFirmDataAndVerifyResult(const std::string& path, int restart, int reconnect,
                                           const std::vector<Tq3HeaderInfo>* records, bool templateFile,
                                           const CWholeFile* loaded = nullptr);
    // Connection kind: 2 network, 3 USB, 4 other.
    ResultCode GetCurrentConnection(int* kind);
    ResultCode WaitForConnect(int kind);
    ResultCode VerifyTQ3Headers(const std::vector<Tq3HeaderInfo>* records, int kind);
    // True when the target is a print queue on a USB port.
    bool IsUsbConnection(const std::string& printer, const std::string& ip);

    // ---- Model-name check of a package ----------------------------------------
    ResultCode VerifyDeviceCodeOrName(std::string modelName);

    // ---- Conversion into a package (source ".csv" or ".bin") ---------------------
    // Makes *work, a private temporary folder that the caller owns from then on,
    // and stores the path of the package inside it in *package before converting.
    ResultCode ConvertFileToRPKFile(const std::string& source, platform::PrivateTempFolder* work, std::string* package,
                                    int language);

    // ---- Font steps ---------------------------------------------------------------
    ResultCode checkIfFontSupported();
    ResultCode removeFonts(const std::string& index);
    ResultCode createFontBinaryFile(std::string* fontFilePath, const std::string& fontPath, int index,
                                    const std::string& name, int* indexUsed, int16_t* checksum);

    // ---- Certificate step (uses the transfer time limit) ----------------------------
    ResultCode SendCertificateFile(const CDataBuffer& block, IPort* target);

private:
    // Runs an operation inside the frame of every operation (OperationFrame.h).
    ResultCode RunFrame(const OperationFrameSpec& spec, const std::function<ResultCode(OperationScope&)>& steps);

    // The steps of SendTqz between making its folder and removing it.
    ResultCode SendExtractedTemplates(const std::string& path, const platform::PrivateTempFolder& work,
                                      bool checkCountry);
    // A package built for the user must be one that the package reader takes.
    ResultCode CheckBuiltPackage(const std::string& package, const std::string& source);

    // The steps of SendFirmDataAndVerifyResult after the bytes went out: the
    // printer's file status (receiving, for packages, then writing; a network
    // printer sends none and restarts after restart records), the way back to
    // commands (reconnecting, or leaving raster mode), and polling until the
    // printer answers with a fresh status block.
    ResultCode AwaitStoredFile(int kind, int restart, bool templateFile);
    ResultCode CheckReceived();
    ResultCode AwaitWritten(bool templateFile);
    ResultCode ReturnToCommands(int kind, int reconnect);
    ResultCode PollStatusBlock(int kind, StatusBlock* block);

    // The console and the HTTPS client may be missing: these check before use.
    void PrintLine(const std::string& text) const;
    bool HttpTransferOn() const;

    IPort* port = nullptr;
    IPort* firmwarePort = nullptr;
    IStatus* status = nullptr;
    IVireon* vireon = nullptr;
    CConsoleWriter* console = nullptr;
    uint32_t transferTimeout = kTransferTimeoutMs; // ms
    std::string fileLabel;
    std::string savedFilePath;
};
