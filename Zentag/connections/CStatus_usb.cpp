/*
 * Answers status questions for a printer on a USB print queue by sending escape commands through a
 * port object and polling for the replies. The constructors look up the queue's driver settings in
 * the spooler and the registry, then hold a port. Most queries open that port, keep a PortSession
 * for the rest of the call, send one or more commands, and read until enough bytes arrive or a
 * time budget runs out. The 32-byte status block is cached: GetQmStatusFromUsbPort fills it, and
 * the state, media, series, model and country queries read from it. Firmware text comes from a
 * configuration dump that is parsed for a single key=value line.
 */
#include "connections/CStatus_usb.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/text/Bytes.h"
#include "connections/CPort_Usb_Rivlet.h"
#include "connections/CStatus_usb_session.h"
#include "connections/ModelNames.h"
#include "connections/PrinterState.h"
#include "common/DebugLog.h"
#include "common/MediaInfo.h"
#include "connections/CountryCodes.h"
#include "common/Tq3HeaderInfo.h"
#include "platform/process/Clock.h"
#include "platform/process/Diagnostic.h"
#include "platform/registry/Registry.h"
#include "platform/devices/Spooler.h"

namespace {

using namespace usbstatus;

// How long one pass of a status request gathers its answer.
constexpr uint32_t kStatusPassMs = 2000;
constexpr uint8_t kStatusCommand[] = {0x1B, 0x69, 0x53};            // ESC i S
constexpr uint8_t kFileStatusCommand[] = {0x1B, 0x69, 0x46, 0x53};  // ESC i F S
constexpr uint8_t kPaperCommand[] = {0x1B, 0x7E, 0x65, 0x55, 0x00}; // ESC ~ e U
constexpr uint8_t kFontListCommand[] = {0x1B, 0x69, 0x46, 0x66, 0x04, 0x00, 0x00};
constexpr uint8_t kTq3FirstCommand[] = {0x1B, 0x69, 0x46, 0x49}; // ESC i F I
constexpr uint8_t kTq3SecondCommand[] = {0x1B, 0x69, 0x46, 0x6C, 0x00};
constexpr uint8_t kConfigurationCommand[] = {0x1B, 0x69, 0x58, 0x47}; // ESC i X G
// QueryMemory sends this command for kind 0 and the next one for kind 1; the two differ only in
// their fifth byte.
constexpr uint8_t kAvailableMemoryCommand[] = {0x1B, 0x69, 0x46, 0x69, 0x10, 0x00};
constexpr uint8_t kTotalMemoryCommand[] = {0x1B, 0x69, 0x46, 0x69, 0x11, 0x00};
constexpr uint8_t kCommandModeCommand[] = {0x1B, 0x69, 0x61, 0x01};
constexpr uint8_t kCommandModeRevert[] = {0x1B, 0x69, 0x61, 0xFF};
// The dotted ASCII string travels between a zero byte and a terminating zero. QueryTotalPageCount
// sends it only after the command-mode switch and before the revert.
constexpr uint8_t kPageCountCommand[] = {0x1B, 0x69, 0x69, 0x00, '2', '.', '3', '.', '9', '.', '4', '.',
                                         '2',  '.',  '1',  '.',  '5', '.', '5', '.', '1', '0', 0x00};

// A registry path prefix under the local-machine hive. ReadDriverSettings appends the queue's
// driver name to it to form the key it reads.
constexpr const char* kDriverKey = "SOFTWARE\\Tarvell Industries, Ltd.\\Quilmo\\Driver\\3.0\\";
// Caps both the driver name taken from the spooler and the full registry key built from it. A key
// longer than this is not read at all.
constexpr size_t kMaxName = 259;
// GetDeviceConfiguration stops as soon as either of these two keys appears in the text. When both
// are present, this first key is the one reported.
constexpr const char* kProgramVersionKey = "general_info_program_version";
constexpr const char* kProgVerKey = "ProgVer";

// One known paper size: the two reply bytes that identify it, and the name reported for it.
struct PaperRow {
    uint8_t low;
    uint8_t high;
    const char* name;
};
// Several rows share a name. QueryMediaInfo stops at the first row whose pair matches bytes 2 and
// 3 of the paper reply.
constexpr PaperRow kPaperTable[] = {
    {0x55, 0x08, "Letter"}, {0x80, 0x0C, "Letter"}, {0xAD, 0x0A, "Legal"},  {0x04, 0x10, "Legal"},
    {0x98, 0x08, "A4"},     {0xE4, 0x0C, "A4"},     {0x12, 0x34, "Custom"},
};

// Milliseconds elapsed since a tick count taken from the same clock.
uint64_t Since(uint64_t start) { return platform::TickCountMs() - start; }

// The characters stripped from both ends of a configuration value: double quote, single quote,
// space and tab.
bool IsTrimmed(char c) { return c == '"' || c == '\'' || c == ' ' || c == '\t'; }

// Strips trimmed characters from both ends. A string made only of them becomes empty, because end
// stops at begin. Example: ` "1.20" ` becomes 1.20.
void TrimBoth(std::string& s)
{
    size_t begin = 0;
    while (begin < s.size() && IsTrimmed(s[begin])) ++begin;
    size_t end = s.size();
    while (end > begin && IsTrimmed(s[end - 1])) --end;
    s = s.substr(begin, end - begin);
}

// Erases each occurrence of `what`, searching again from the erase point, so text that slides into
// that position is checked too. Example: removing "ab" from "abab" erases at 0 to give "ab", then
// erases at 0 again to give an empty string.
void RemoveAll(std::string& s, const std::string& what)
{
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) {
        s.erase(at, what.size());
    }
}

} // namespace

// Reads the driver settings first, then makes the port object for the named queue. The queue name
// is also used for the spooler lookups and in log lines.
CStatus_usb::CStatus_usb(std::string queue) : printer_(std::move(queue))
{
    ReadDriverSettings();
    port_ = std::make_unique<CPort_Usb_Rivlet>(printer_);
}

// Works like the other constructor but takes the port from the caller. A null port makes OpenPort
// return kResultPortNotOpened.
CStatus_usb::CStatus_usb(std::string queue, std::unique_ptr<IPort> port) : printer_(std::move(queue))
{
    ReadDriverSettings();
    port_ = std::move(port);
}

CStatus_usb::~CStatus_usb()
{
    if (port_) {
        port_->Close();
    }
}

// Marks the object available only when the spooler reports a non-empty driver name for the queue;
// otherwise most queries answer NotAvailable. That name, cut to kMaxName characters, selects a
// registry key. Its EnableRecordingPrintEvent value, when it can be read, becomes
// recordPrintEvent_; when it cannot, the field keeps what it held.
void CStatus_usb::ReadDriverSettings()
{
    platform::PrinterInfo info;
    std::string driver;
    if (platform::Spooler::GetPrinter(printer_, info)) {
        driver = info.driver.substr(0, kMaxName);
    }
    if (driver.empty()) {
        WriteDebugLog("*ERR - Cannot get driver name from printer name %s.", printer_.c_str());
        return;
    }
    // Availability is set before the registry read, so a missing registry value does not make the
    // queue unavailable.
    available_ = true;
    const std::string key = kDriverKey + driver;
    uint32_t value = 0;
    if (key.size() <= kMaxName &&
        platform::Registry::ReadDword(platform::Hive::LocalMachine, key, "EnableRecordingPrintEvent", value)) {
        recordPrintEvent_ = value;
    }
}

// Opens the port with argument 0. On failure it separates a missing port library
// (kResultRivletMissing) from a port that would not open (kResultPortNotOpened).
int32_t CStatus_usb::OpenPort()
{
    if (!port_) {
        WriteDebugLog("*ERR - Port is not ready.");
        return kResultPortNotOpened;
    }
    if (!port_->Open(0)) {
        WriteDebugLog("*ERR - Port is not ready.");
        return port_->IsDllLoaded() ? kResultPortNotOpened : kResultRivletMissing;
    }
    return kResultSuccess;
}

// Writes the whole command and returns the port's result code; the written count is not checked.
// Callers run OpenPort first, because this dereferences port_.
int32_t CStatus_usb::Send(const uint8_t* command, uint32_t size)
{
    uint32_t written = 0;
    return port_->Write(command, size, &written);
}

// Reads chunks of up to kReadChunk bytes, sleeping pauseMs after each, until at least `enough`
// bytes are gathered or budgetMs has passed. At least one read always happens, and a failed read
// counts as zero bytes. The result can overshoot `enough` by part of a chunk. Example: enough 32,
// pause 200 and budget 2000 allow about ten reads.
std::vector<uint8_t> CStatus_usb::ReadUntil(size_t enough, uint32_t pauseMs, uint32_t budgetMs)
{
    std::vector<uint8_t> got;
    uint8_t chunk[kReadChunk];
    const uint64_t start = platform::TickCountMs();
    do {
        uint32_t n = 0;
        if (!port_->Read(chunk, sizeof chunk, &n)) n = 0;
        // Clamps the reported count to the chunk size, so a port that claims more can never copy
        // past the array.
        got.insert(got.end(), chunk, chunk + std::min<size_t>(n, sizeof chunk));
        platform::SleepMs(pauseMs);
    } while (got.size() < enough && Since(start) < budgetMs);
    return got;
}

// Drains pending input, throwing the bytes away. It keeps reading while every read fills a whole
// chunk, and stops at the first short read or after 15 seconds.
void CStatus_usb::DiscardPending(const char* logLine)
{
    if (logLine != nullptr) WriteDebugLog("%s", logLine);
    uint8_t chunk[kReadChunk];
    const uint64_t start = platform::TickCountMs();
    uint32_t n = 0;
    do {
        n = 0;
        if (!port_->Read(chunk, sizeof chunk, &n)) n = 0;
        platform::SleepMs(100);
    } while (n == sizeof chunk && Since(start) < 15000);
}

// Hands the cache a reader that fetches a plain status block, not a file-status block, into the
// cache's own storage.
int32_t CStatus_usb::FillCache()
{
    return cache_.Fill([this](StatusBlock& block) { return GetQmStatusFromUsbPort(block.data(), false); });
}

// Sends the status or file-status command and collects a 32-byte reply, with one retry. If the
// first pass got nothing, it waits 200 ms; if it got exactly one chunk, it drains the leftover
// input first; then it resends and reads again. The last 32 bytes received are kept, so stale
// bytes that come before an answer are skipped. Byte 0 must hold either status mark, and bytes 1
// and 2 must hold the block size and the fixed byte.
int32_t CStatus_usb::GetQmStatusFromUsbPort(uint8_t* block, bool fileStatus)
{
    WriteDebugLog("GetQmStatusFromUsbPort::Read Called.");
    if (block == nullptr) {
        return InvalidArguments();
    }
    int32_t result = OpenPort();
    if (result != kResultSuccess) {
        return result;
    }
    PortSession session(port_.get());
    const uint8_t* command = fileStatus ? kFileStatusCommand : kStatusCommand;
    const uint32_t commandSize = fileStatus ? sizeof kFileStatusCommand : sizeof kStatusCommand;

    result = Send(command, commandSize);
    if (result != kResultSuccess) {
        return result;
    }
    WriteDebugLog("GetQmStatusFromUsbPort::Read Called.1");
    std::vector<uint8_t> pass = ReadUntil(StatusBlock::kSize, 200, kStatusPassMs);
    // Any size other than exactly 32 triggers the second send, including a pass that got more than
    // 32 bytes.
    if (pass.size() != StatusBlock::kSize) {
        if (pass.empty()) {
            platform::SleepMs(200);
        } else if (pass.size() == kReadChunk) {
            DiscardPending("GetQmStatusFromUsbPort::Read Called.2");
        }
        result = Send(command, commandSize);
        if (result != kResultSuccess) {
            return result;
        }
        WriteDebugLog("GetQmStatusFromUsbPort::Read Called.3");
        pass = ReadUntil(StatusBlock::kSize, 200, kStatusPassMs);
        WriteDebugLog("dwTotalRead:%d", static_cast<int>(pass.size()));
    }
    if (pass.size() < StatusBlock::kSize) {
        WriteDebugLog("*ERR - read status data fail.");
        // A printer that went away has said why already.
        if (!port_->DeviceGone()) {
            platform::NoteCause(
                "print queue " + printer_,
                pass.empty() ? "no status answer within " + std::to_string(kStatusPassMs) + " ms"
                             : "the status answer was cut short (" + std::to_string(pass.size()) + " of 32 bytes)");
        }
        return kResultPrinterInfoFailed;
    }
    // Keeps the tail of what was read. Example: with 40 bytes received, bytes 8 to 39 become the
    // block.
    std::memcpy(block, pass.data() + pass.size() - StatusBlock::kSize, StatusBlock::kSize);
    if ((block[0] != StatusBlock::kStatusMark && block[0] != StatusBlock::kFileStatusMark) ||
        block[1] != StatusBlock::kBlockSize || block[2] != StatusBlock::kFixedByte2) {
        WriteDebugLog("*ERR - Invalid status header.");
        return kResultPrinterNotSupported;
    }
    return kResultSuccess;
}

// When bit 0 of the recorded-print-event setting is set, the spooler's Printing Status value
// answers directly, and values 2 and 7 also return kResultPrinterBusy. If that value is missing or
// is not 4 bytes, *state stays kPrintingState only until the status block overwrites it. Otherwise
// the state is derived from the cached block.
int32_t CStatus_usb::QueryStatus(int32_t* state)
{
    if (state == nullptr) return InvalidArguments();
    if (!available_) return NotAvailable();

    if ((recordPrintEvent_ & 1) != 0) {
        *state = static_cast<int32_t>(kPrintingState);
        platform::RegValue value;
        // Only a 4-byte value is used, read as little-endian.
        if (platform::Spooler::GetPrinterData(printer_, "Printing Status", value) && value.data.size() == 4) {
            const uint32_t printing = ReadLe32(value.data.data());
            *state = static_cast<int32_t>(printing);
            return (printing == 2 || printing == 7) ? kResultPrinterBusy : kResultSuccess;
        }
    }
    // An empty cache is filled from the printer. A valid one is reused, and input waiting on the
    // port is drained instead, so it cannot come before a later reply.
    if (!cache_.IsValid()) {
        const int32_t result = FillCache();
        if (result != kResultSuccess) return result;
    } else if (port_) {
        DiscardPending(nullptr);
    } else {
        WriteDebugLog("*ERR - Port is not ready.");
    }
    *state = PrinterState::FromStatusBlock(cache_.Block());
    return kResultSuccess;
}

// Reads a fresh file-status block straight into the caller's 32-byte buffer, without touching the
// cache.
int32_t CStatus_usb::QueryTrStatus(uint8_t* status)
{
    if (status == nullptr) return InvalidArguments();
    if (!available_) return NotAvailable();
    return GetQmStatusFromUsbPort(status, true);
}

// For any series other than '6', the width, length and media type come from the status block.
// Series '6' instead asks for the paper setting and matches reply bytes 2 and 3 against
// kPaperTable. With no match the call still succeeds and leaves name, form length and bottom
// margin unchanged.
int32_t CStatus_usb::QueryMediaInfo(MediaInfo* info)
{
    if (info == nullptr) return InvalidArguments();
    if (!available_) return NotAvailable();
    int32_t result = FillCache();
    if (result != kResultSuccess) return result;

    const StatusBlock& block = cache_.Block();
    if (block.SeriesCode() != '6') {
        info->width = block.MediaWidth();
        info->length = block.MediaLength();
        info->mediaType = block.MediaType();
        return kResultSuccess;
    }
    result = OpenPort();
    if (result != kResultSuccess) return result;
    PortSession session(port_.get());
    info->series = '6';
    result = Send(kPaperCommand, sizeof kPaperCommand);
    if (result != kResultSuccess) return result;
    uint8_t reply[kReadChunk] = {};
    uint32_t n = 0;
    if (!port_->Read(reply, sizeof reply, &n) || n == 0) {
        return kResultPrinterInfoFailed;
    }
    // Bytes beyond what came stay zero, and no row holds 00 00.
    for (const PaperRow& row : kPaperTable) {
        if (row.low == reply[2] && row.high == reply[3]) {
            info->name = row.name;
            // Reply bytes 20 and 26 give the form length and the bottom margin of the matched
            // paper.
            info->formLength = reply[20];
            info->bottomMargin = reply[26];
            break;
        }
    }
    return kResultSuccess;
}

// Null pointers give kResultInternalError here, not InvalidArguments. Both codes come from the
// status block after FillCache.
int32_t CStatus_usb::QuerySeriesAndModelCode(char* series, char* model)
{
    if (series == nullptr || model == nullptr) return kResultInternalError;
    const int32_t result = FillCache();
    if (result != kResultSuccess) return result;
    *series = cache_.Block().SeriesCode();
    *model = cache_.Block().ModelCode();
    return kResultSuccess;
}

// The reply begins with a size field of FontList::kSizeFieldBytes bytes that counts the record
// bytes after it. A zero size with nothing more read means no fonts. Otherwise the size must pass
// FontList::IsValidTotalSize and cover at most kMaxFontRecords entries of UserFontEntry::kSize
// bytes. The rest is read for up to 10 seconds, and a list that is still short fails.
int32_t CStatus_usb::QueryFontList(std::vector<UserFontEntry>* fonts)
{
    if (fonts == nullptr) return InvalidArguments();
    fonts->clear();
    if (!available_) return NotAvailable();
    int32_t result = OpenPort();
    if (result != kResultSuccess) return result;
    PortSession session(port_.get());
    result = Send(kFontListCommand, sizeof kFontListCommand);
    if (result != kResultSuccess) return result;

    // This first read has 15 seconds at 100 ms pauses to cover the size field. It may also bring
    // some of the record bytes.
    const std::vector<uint8_t> first = ReadUntil(FontList::kSizeFieldBytes, 100, 15000);
    uint32_t total = 0;
    if (!FontList::ReadTotalSize(first.data(), first.size(), &total)) {
        WriteDebugLog("*ERR - fonts data size not received (%u bytes).", static_cast<unsigned>(first.size()));
        return kResultPrinterInfoFailed;
    }
    // Only a reply that is exactly the size field, holding zero, counts as an empty list.
    if (first.size() == FontList::kSizeFieldBytes && total == 0) {
        return kResultSuccess;
    }
    if (!FontList::IsValidTotalSize(total) || total / UserFontEntry::kSize > kMaxFontRecords) {
        WriteDebugLog("*ERR - fonts data size(%u) error.", total);
        return kResultPrinterInfoFailed;
    }
    std::vector<uint8_t> data(total);
    // Record bytes that came with the size field seed the buffer, capped at total. Example: with a
    // 4-byte field, 100 bytes read and a total of 60, 60 bytes are copied and the loop below does
    // not run.
    size_t have = std::min<size_t>(first.size() - FontList::kSizeFieldBytes, total);
    std::copy_n(first.begin() + FontList::kSizeFieldBytes, have, data.begin());

    const uint64_t start = platform::TickCountMs();
    // Each read asks only for the missing count, so it cannot write past the end of the buffer.
    while (have < total && Since(start) < 10000) {
        uint32_t n = 0;
        const uint32_t missing = static_cast<uint32_t>(total - have);
        if (!port_->Read(data.data() + have, missing, &n)) n = 0;
        have += std::min(n, missing);
        platform::SleepMs(200);
    }
    if (have != total) {
        WriteDebugLog("*ERR - read out data(%u) != total data size(%u).", static_cast<unsigned>(have), total);
        return kResultPrinterInfoFailed;
    }
    FontList::AppendRecords(data.data(), data.size(), fonts);
    return kResultSuccess;
}

// First reads a file-status block, which acts only as a gate, then sends the two template-list
// commands. The reply starts with a 16-bit little-endian header count. Headers begin at byte 2, so
// byte 3, the header size, lies inside the first header and must equal kTq3HeadSize64 or
// kTq3HeadSize128. Success always ends with a 5-second pause.
int32_t CStatus_usb::QueryTq3Headers(std::vector<Tq3HeaderInfo>* headers)
{
    if (headers == nullptr) return InvalidArguments();
    headers->clear();
    if (!available_) return NotAvailable();
    uint8_t status[StatusBlock::kSize] = {};
    int32_t result = QueryTrStatus(status);
    if (result != kResultSuccess) return result;
    result = OpenPort();
    if (result != kResultSuccess) return result;
    PortSession session(port_.get());
    result = Send(kTq3FirstCommand, sizeof kTq3FirstCommand);
    if (result != kResultSuccess) return result;
    result = Send(kTq3SecondCommand, sizeof kTq3SecondCommand);
    if (result != kResultSuccess) return result;

    // Waits up to 14 seconds for the first reply, polling once a second. That reply may already
    // hold the count and the first headers.
    uint8_t reply[512] = {};
    uint32_t n = 0;
    const uint64_t firstRead = platform::TickCountMs();
    if (!port_->Read(reply, sizeof reply, &n)) n = 0;
    while (n == 0 && Since(firstRead) < 14000) {
        platform::SleepMs(1000);
        if (!port_->Read(reply, sizeof reply, &n)) n = 0;
    }
    n = std::min<uint32_t>(n, sizeof reply);
    if (n < 2) {
        WriteDebugLog("*ERR - read TQ3 data error.");
        return kResultVerifyFailedUsbTimeout;
    }
    const uint32_t count = ReadLe16(reply);
    // A zero count is a valid empty list only when exactly the two count bytes came.
    if (count == 0) {
        if (n == 2) return kResultSuccess;
        WriteDebugLog("*ERR - TQ3 count(%u) error. Data read:%u", count, n);
        return kResultVerifyFailed;
    }
    // Fewer than 4 bytes cannot reach byte 3, where the header size is read.
    if (count > kMaxTq3Headers || n < 4) {
        WriteDebugLog("*ERR - TQ3 count(%u) error. Data read:%u", count, n);
        return kResultVerifyFailed;
    }
    const uint32_t headerSize = reply[3];
    if (headerSize != kTq3HeadSize64 && headerSize != kTq3HeadSize128) {
        WriteDebugLog("*ERR - TQ3 header's data size(%u) error.", headerSize);
        return kResultVerifyFailed;
    }
    const uint32_t totalSize = count * headerSize; // at most 256 * 128
    std::vector<uint8_t> data(totalSize);
    // Header bytes that already arrived seed the data, capped at the total. Example: count 2 with
    // 128-byte headers and 300 bytes read copies min(298, 256) = 256 bytes, and nothing more is
    // read.
    uint32_t have = std::min(n - 2, totalSize);
    std::copy_n(reply + 2, have, data.begin());
    WriteDebugLog("wTq3Count = %d.", static_cast<int>(count));
    WriteDebugLog("dwTq3TotalDataSize = %d,dwTotalRead = %d.", static_cast<int>(totalSize), static_cast<int>(have));

    const uint64_t start = platform::TickCountMs();
    // Each read asks only for the missing bytes, pausing 200 ms, and the loop stops after 20
    // seconds.
    while (have < totalSize) {
        uint32_t got = 0;
        const uint32_t missing = totalSize - have;
        if (!port_->Read(data.data() + have, missing, &got)) got = 0;
        have += std::min(got, missing);
        platform::SleepMs(200);
        if (Since(start) >= 20000) break;
    }
    if (have != totalSize) {
        WriteDebugLog("*ERR - read out data(%u) != tq3 total data size(%u).", have, totalSize);
        return kResultVerifyFailedUsbTimeout;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* header = data.data() + static_cast<size_t>(i) * headerSize;
        // The older form keeps the 128 bytes from its start, as far as the list goes.
        const size_t available = data.size() - static_cast<size_t>(i) * headerSize;
        headers->push_back(headerSize == kTq3HeadSize64 ? Tq3HeaderInfo::FromHeader64(header, available)
                                                        : Tq3HeaderInfo::FromHeader128(header, headerSize));
    }
    platform::SleepMs(5000);
    return kResultSuccess;
}

// Takes the series and model codes from the cached block as it stands. This call does not fill the
// cache itself.
int32_t CStatus_usb::QueryDeviceName(std::string* name)
{
    return GetDeviceNameFromCode(cache_.Block().SeriesCode(), cache_.Block().ModelCode(), name);
}

// Sends the configuration request and appends the replies to *text, up to kConfigurationSize
// bytes. It stops when either version key appears or after 15 seconds with no new bytes; each read
// that brings bytes restarts that idle timer. *key receives the key found, with kProgramVersionKey
// taking precedence.
int32_t CStatus_usb::GetDeviceConfiguration(std::string* text, std::string* key)
{
    if (text == nullptr) return InvalidArguments();
    text->clear();
    int32_t result = OpenPort();
    if (result != kResultSuccess) return result;
    PortSession session(port_.get());
    result = Send(kConfigurationCommand, sizeof kConfigurationCommand);
    if (result != kResultSuccess) return result;

    uint8_t chunk[kReadChunk];
    auto readMore = [&]() -> uint32_t {
        // Room drops to zero once the text reaches kConfigurationSize. From then on nothing is
        // read, so a full text without a key ends by the idle timeout.
        const uint32_t room = static_cast<uint32_t>(std::min(sizeof chunk, kConfigurationSize - text->size()));
        uint32_t n = 0;
        if (room == 0 || !port_->Read(chunk, room, &n)) return 0;
        n = std::min(n, room);
        text->append(reinterpret_cast<const char*>(chunk), n);
        return n;
    };
    auto found = [&]() {
        return text->find(kProgramVersionKey) != std::string::npos || text->find(kProgVerKey) != std::string::npos;
    };

    uint64_t idleSince = platform::TickCountMs();
    for (;;) {
        if (readMore() > 0) {
            idleSince = platform::TickCountMs();
        } else {
            platform::SleepMs(200);
        }
        if (found() || Since(idleSince) >= 15000) break;
    }
    if (!found()) {
        WriteDebugLog("*ERR - Get device configuration fail. read out info:%u, key:%s.",
                      static_cast<unsigned>(text->size()), "");
        return kResultVerifyFailedUsbTimeout;
    }
    // The value may end in the next piece.
    readMore();
    const std::string foundKey = text->find(kProgramVersionKey) != std::string::npos ? kProgramVersionKey : kProgVerKey;
    if (key != nullptr) *key = foundKey;
    return kResultSuccess;
}

// Takes the text from the first '=' at or after the key, even one on a later line, up to the next
// CRLF, or else the next LF. It trims, removes each \x1C\x2E pair and each carriage return, then
// trims again. Example: `ProgVer = "1.20"` followed by CRLF gives 1.20.
int32_t CStatus_usb::GetConfigurationValue(const std::string& text, const std::string& key, std::string* value)
{
    const size_t at = text.find(key);
    if (at == std::string::npos) {
        WriteDebugLog("*ERR - cannot find the item.");
        return kResultInternalError;
    }
    const size_t equals = text.find('=', at);
    if (equals == std::string::npos) {
        WriteDebugLog("*ERR - No key-value pair.");
        return kResultInternalError;
    }
    size_t end = text.find("\r\n", equals);
    if (end == std::string::npos) end = text.find('\n', equals);
    if (end == std::string::npos) {
        WriteDebugLog("*ERR - No \r\n or \n in the configuration string.");
        return kResultInternalError;
    }
    std::string v = text.substr(equals + 1, end - equals - 1);
    TrimBoth(v);
    RemoveAll(v, "\x1C\x2E");
    RemoveAll(v, "\r");
    TrimBoth(v);
    if (value != nullptr) *value = v;
    return kResultSuccess;
}

// A failed configuration read passes its code through. Text with no parsable value becomes
// kResultPrinterNotSupported. Example: value 1.20 is reported as "Main 1.20".
int32_t CStatus_usb::QueryFirmwareVersion(std::string* version)
{
    if (version == nullptr) return InvalidArguments();
    std::string text;
    std::string key;
    const int32_t result = GetDeviceConfiguration(&text, &key);
    if (result != kResultSuccess) return result;
    std::string value;
    if (GetConfigurationValue(text, key, &value) != kResultSuccess) return kResultPrinterNotSupported;
    *version = "Main " + value;
    return kResultSuccess;
}

// Maps the country code byte of the status block to its string. A null pointer gives
// kResultInternalError.
int32_t CStatus_usb::QueryCountryCode(std::string* country)
{
    if (country == nullptr) return kResultInternalError;
    const int32_t result = FillCache();
    if (result != kResultSuccess) return result;
    *country = GetCountryCodeString(cache_.Block().CountryCode());
    return kResultSuccess;
}

// Switches the printer into command mode, whose send result is not checked, then asks for the page
// count. The count is a big-endian 32-bit value in bytes 4 to 7 of a reply of at least 8 bytes;
// ReadUntil aims for 12 bytes within 5 seconds. Example: 00 00 01 2C there gives "Print Page Count
// 300".
int32_t CStatus_usb::QueryTotalPageCount(std::string* value)
{
    if (value == nullptr) return InvalidArguments();
    if (!available_) return NotAvailable();
    int32_t result = OpenPort();
    if (result != kResultSuccess) return result;
    PortSession session(port_.get());
    Send(kCommandModeCommand, sizeof kCommandModeCommand);
    result = Send(kPageCountCommand, sizeof kPageCountCommand);
    if (result != kResultSuccess) return result;

    const std::vector<uint8_t> reply = ReadUntil(12, 200, 5000);
    // The printer is taken out of command mode whatever came.
    Send(kCommandModeRevert, sizeof kCommandModeRevert);
    if (reply.size() < 8) {
        WriteDebugLog("*ERR - page count not received (%u bytes).", static_cast<unsigned>(reply.size()));
        return kResultPrinterInfoFailed;
    }
    const int32_t count = static_cast<int32_t>(ReadBe32(reply.data() + 4));
    *value = "Print Page Count      " + std::to_string(count);
    return kResultSuccess;
}

// Always answers "USB" without touching the port or the availability flag.
int32_t CStatus_usb::QueryNodeName(std::string* name)
{
    if (name == nullptr) return InvalidArguments();
    *name = "USB";
    return kResultSuccess;
}

// Sends the file-status command and reads the 32-byte reply straight into the caller's buffer,
// asking each time only for the missing bytes, for up to 15 seconds at 100 ms pauses. Unlike
// GetQmStatusFromUsbPort, it checks no header bytes.
int32_t CStatus_usb::QueryFontSupportStatus(uint8_t* status)
{
    if (status == nullptr) return InvalidArguments();
    if (!available_) return NotAvailable();
    int32_t result = OpenPort();
    if (result != kResultSuccess) return result;
    PortSession session(port_.get());
    result = Send(kFileStatusCommand, sizeof kFileStatusCommand);
    if (result != kResultSuccess) return result;

    uint32_t have = 0;
    const uint64_t start = platform::TickCountMs();
    do {
        uint32_t n = 0;
        const uint32_t missing = static_cast<uint32_t>(StatusBlock::kSize) - have;
        if (!port_->Read(status + have, missing, &n)) n = 0;
        have += std::min(n, missing);
        platform::SleepMs(100);
    } while (have < StatusBlock::kSize && Since(start) < 15000);
    if (have < StatusBlock::kSize) {
        WriteDebugLog("*ERR - font support status not received (%u bytes).", static_cast<unsigned>(have));
        return kResultPrinterInfoFailed;
    }
    return kResultSuccess;
}

// Kind 0 asks for available memory and kind 1 for total memory; any other kind is invalid. The
// answer is the first 4 reply bytes read little-endian. Example: 00 00 10 00 gives 1048576.
int32_t CStatus_usb::QueryMemory(uint32_t* bytes, int kind)
{
    if (bytes == nullptr || (kind != 0 && kind != 1)) return InvalidArguments();
    if (!available_) return NotAvailable();
    int32_t result = OpenPort();
    if (result != kResultSuccess) return result;
    PortSession session(port_.get());
    result = kind == 0 ? Send(kAvailableMemoryCommand, sizeof kAvailableMemoryCommand)
                       : Send(kTotalMemoryCommand, sizeof kTotalMemoryCommand);
    if (result != kResultSuccess) return result;

    const std::vector<uint8_t> reply = ReadUntil(4, 100, 15000);
    if (reply.size() < 4) {
        WriteDebugLog("*ERR - memory size not received (%u bytes).", static_cast<unsigned>(reply.size()));
        return kResultPrinterInfoFailed;
    }
    *bytes = ReadLe32(reply.data());
    return kResultSuccess;
}

// *count holds the wanted size on entry and the number of bytes read on return. Reads come in
// pieces of at most kReadChunk and stop at the first empty or failed read or after 15 seconds. A
// short result still returns success.
int32_t CStatus_usb::ReadBuffer(uint8_t* buffer, uint32_t* count)
{
    if (buffer == nullptr || count == nullptr) return InvalidArguments();
    if (!available_) return NotAvailable();
    const int32_t result = OpenPort();
    if (result != kResultSuccess) return result;
    PortSession session(port_.get());

    const uint32_t wanted = *count;
    uint32_t have = 0;
    {
        // The inner block limits QuickReads to the read loop, so it ends before the port session
        // does.
        QuickReads quick(*port_);
        const uint64_t start = platform::TickCountMs();
        while (have < wanted && Since(start) < 15000) {
            const uint32_t ask = std::min<uint32_t>(wanted - have, kReadChunk);
            uint32_t n = 0;
            if (!port_->Read(buffer + have, ask, &n)) n = 0;
            n = std::min(n, ask);
            if (n == 0) break;
            have += n;
            platform::SleepMs(100);
        }
    }
    *count = have;
    return kResultSuccess;
}

// Sends no command; it waits for a 32-byte block to arrive. A partial read starts a drain of
// 4-byte reads that lasts until one returns bytes or 15 seconds pass, and that attempt then fails.
// After each failed attempt it waits 3 seconds before checking the timeout, so the call can run
// past timeoutMs by one attempt. A zero timeout fails at once without reading.
int32_t CStatus_usb::ReadFileStatusInfo(uint8_t* status, uint64_t timeoutMs)
{
    if (status == nullptr) return InvalidArguments();
    if (!available_) return NotAvailable();
    const int32_t result = OpenPort();
    if (result != kResultSuccess) return result;
    PortSession session(port_.get());

    const uint64_t start = platform::TickCountMs();
    if (timeoutMs == 0) return kResultVerifyFailedUsbTimeout;
    for (;;) {
        WriteDebugLog("ReadFileStatusInfo::Start to try");
        uint32_t n = 0;
        if (!port_->Read(status, StatusBlock::kSize, &n)) n = 0;
        if (n > 0 && n < StatusBlock::kSize) {
            const uint64_t dropStart = platform::TickCountMs();
            do {
                WriteDebugLog("ReadFileStatusInfo::Remove unneccesary data");
                platform::SleepMs(200);
                n = 0;
                if (!port_->Read(status, 4, &n)) n = 0;
            } while (n == 0 && Since(dropStart) < 15000);
        }
        WriteDebugLog("dwRead:%d", static_cast<int>(n));
        if (n == StatusBlock::kSize) return kResultSuccess;
        WriteDebugLog("Not vaild responded. Try again after 3 sec.");
        platform::SleepMs(3000);
        if (Since(start) >= timeoutMs) return kResultVerifyFailedUsbTimeout;
    }
}

// Waits for the file status with a 60-second limit.
int32_t CStatus_usb::ReadFileStatusInfoDefault(uint8_t* status) { return ReadFileStatusInfo(status, 60000); }

// Empties the cache, so the next query that needs the block asks the printer.
void CStatus_usb::ClearStatusCache() { cache_.Clear(); }

// The USB path uses no SNMP library, so it reports ready.
int32_t CStatus_usb::IsSnmpLibReady() { return kResultSuccess; }
