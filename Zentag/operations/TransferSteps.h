#pragma once
// The transfer and verification steps that the operations share: writing a block,
// a file or a template-data file through the firmware port (or the HTTPS client),
// the checks of a file against the printer, and the protocol that waits for the
// printer to store what it was sent and then proves that it did.
//
// The operations object owns one and hands it the same borrowed connection objects
// it was given; only the operation files use it (OperationsTransfer.cpp holds the
// steps). A step runs without the readiness and device checks, which its operation
// did, and drops the status cache when it fails.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "connections/IPort.h"
#include "connections/IStatus.h"
#include "connections/IVireon.h"
#include "connections/StatusBlock.h"
#include "common/ConsoleWriter.h"
#include "common/ResultTable.h"
#include "common/Tq3HeaderInfo.h"
#include "operations/OperationFrame.h"

class CWholeFile;
class IByteSource;

class CTransferSteps {
public:
    static constexpr uint32_t kTransferTimeoutMs = 600000;

    // The same five borrowed pointers as the operations object's; any may be null.
    void SetPortInstances(IPort* dataPort, IPort* firmware, IStatus* statusObject, IVireon* client,
                          CConsoleWriter* writer);

    // The name shown in the console lines of a transfer; when empty, the transfer
    // shows the file name of its path.
    void SetFileLabel(std::string label) { fileLabel = std::move(label); }
    const std::string& FileLabel() const { return fileLabel; }
    uint32_t TransferTimeout() const { return transferTimeout; }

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

    // The console and the HTTPS client may be missing: these check before use.
    void PrintLine(const std::string& text) const;
    bool HttpTransferOn() const;

private:
    ResultCode RunFrame(const OperationFrameSpec& spec, const std::function<ResultCode(OperationScope&)>& steps);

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

    IPort* port = nullptr;
    IPort* firmwarePort = nullptr;
    IStatus* status = nullptr;
    IVireon* vireon = nullptr;
    CConsoleWriter* console = nullptr;
    uint32_t transferTimeout = kTransferTimeoutMs; // ms
    std::string fileLabel;
};
