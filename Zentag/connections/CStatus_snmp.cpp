/*
 * Reads a printer's state over SNMP through a bound library. Each query names an SnmpObject;
 * ReadObject turns it into an object id, and ReadMib sends one get request, retrying up to the
 * shared try count, then copies the typed reply into the caller's buffer. The 32-byte status block
 * is kept in cache_. EnsureCache fills it on first need, and the status, media, series, model and
 * country queries reuse it until ClearStatusCache drops it. The constructor's BindLibrary sets
 * readyCode_, which the queries check before they ask the printer. A request that never succeeds
 * is logged and, unless the caller opts out, kept as the run's cause, with a text drawn from the
 * library's last answer.
 */
#include "connections/CStatus_snmp.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/Bytes.h"
#include "connections/ModelNames.h"
#include "connections/PrinterState.h"
#include "connections/SnmpBinding.h"
#include "connections/SnmpValueParsers.h"
#include "common/DebugLog.h"
#include "common/MediaInfo.h"
#include "common/NetworkUtils.h"
#include "connections/CountryCodes.h"
#include "common/Settings.h"
#include "common/Tq3HeaderInfo.h"
#include "platform/process/Clock.h"
#include "platform/process/Diagnostic.h"
#include "tvlsnmp/TvlSnmpRecords.h"
#include "tvlsnmp/TvlSnmpSettings.h"

namespace {

constexpr uint16_t kHeaderSize = 128;
constexpr uint16_t kTextSize = 128;
constexpr uint16_t kCommunicationStateSize = 255;
constexpr uint16_t kFeatureListSize = 128;
constexpr uint32_t kHeaderReadDelayMs = 200;
constexpr uint32_t kPassDelayMs = 200;
constexpr uint32_t kListSettleMs = 4000;
// Each expected template header allows 10 s, plus three headers' worth more. Five expected headers
// give (5 + 3) * 10000 = 80000 ms for the whole listing.
constexpr uint64_t kMsPerHeader = 10000;
// Failed header reads in a row that end a pass. The count is not reset between passes.
constexpr unsigned kMaxHeaderFailures = 10;
constexpr uint64_t kFileStatusTimeoutMs = 60000;

// Shared by every CStatus_snmp object. Each BindLibrary that finds a bound library overwrites it
// with the settings' try count.
int g_mibTryCount = kDefaultSnmpTryCount;

// The header's type is the little-endian 16-bit value at byte 6. Type 0 ends the printer's list in
// QueryTq3Headers.
uint16_t HeaderType(const uint8_t* header) { return ReadLe16(header + 6); }

void LogInvalidArguments() { WriteDebugLog("*ERR: Invalid arguments."); }

void LogWrongStatusSize(uint16_t read)
{
    WriteDebugLog("*ERR: status data size is not enough. read out=%u, size=%u", static_cast<unsigned>(read),
                  static_cast<unsigned>(StatusBlock::kSize));
}

// The names of SNMP v2c's error statuses, by number.
constexpr const char* kErrorStatusNames[] = {
    "noError",
    "tooBig",
    "noSuchName",
    "badValue",
    "readOnly",
    "genErr",
    "noAccess",
    "wrongType",
    "wrongLength",
    "wrongEncoding",
    "wrongValue",
    "noCreation",
    "inconsistentValue",
    "resourceUnavailable",
    "commitFailed",
    "undoFailed",
    "authorizationError",
    "notWritable",
    "inconsistentName",
};

std::string SnmpRequestWhat(const char* address, const tvlsnmp::Settings& settings)
{
    return "SNMP request to " + std::string(address) + " port " + std::to_string(settings.port);
}

// What the printer's answer, or its silence, says about the object asked for; empty
// for an answer the library does not tell apart.
std::string FailedRequestCause(int answer, const std::string& object, const tvlsnmp::Settings& settings)
{
    // Answers the library names map to fixed texts. Any other answer falls through to the
    // error-status range below.
    switch (answer) {
    case kTvlSnmpRefused:
        return "port unreachable (nothing listens there)";
    case kTvlSnmpNoResponse:
        // What the library waited in real time for each attempt.
        return "no answer within " + std::to_string(platform::RealWaitMs(settings.timeoutMs)) + " ms";
    case kTvlSnmpNetworkUnreachable:
        return platform::SystemErrorText(ENETUNREACH);
    case kTvlSnmpHostUnreachable:
        return platform::SystemErrorText(EHOSTUNREACH);
    case kTvlSnmpSendBlocked:
        return "the system's firewall does not let the request out (" + platform::SystemErrorText(EPERM) + ")";
    case kTvlSnmpNoSuchObject:
        return "the printer has no object " + object + " (noSuchObject)";
    case kTvlSnmpNoSuchInstance:
        return "the printer has no instance " + object + " (noSuchInstance)";
    case kTvlSnmpEndOfMibView:
        return "the printer has nothing at " + object + " (endOfMibView)";
    case kTvlSnmpWrongObject:
        return "the printer answered for another object than " + object;
    case kTvlSnmpBadValue:
        return "the printer's value of " + object + " does not fit its type";
    case kTvlSnmpErrorStatus:
        return "the printer answered " + object + " with an error status";
    default:
        break;
    }
    // An answer just above kTvlSnmpErrorStatusBase carries the printer's error status as its
    // offset. Base + 5 gives "genErr (error status 5)". Offsets 19 to 255 lie past the name list
    // and are given by number alone.
    if (answer > kTvlSnmpErrorStatusBase && answer < kTvlSnmpErrorStatusBase + 256) {
        const int status = answer - kTvlSnmpErrorStatusBase;
        const std::string number = "error status " + std::to_string(status);
        const std::string name = static_cast<std::size_t>(status) < std::size(kErrorStatusNames)
                                     ? std::string(kErrorStatusNames[status]) + " (" + number + ")"
                                     : number;
        return "the printer answered " + object + " with " + name;
    }
    // Empty means no cause: NoteFailedRequest keeps nothing for it.
    return {};
}

// Keeps what a request that never succeeded met, for the line on standard error of
// a run that fails.
void NoteFailedRequest(const char* address, const std::string& object, int answer)
{
    // A session that could not be opened notes a cause only when the name has no IPv4 address.
    // Otherwise nothing is kept.
    if (answer == kTvlSnmpSessionFailed) {
        // An address that the library cannot open is mostly a name that does not resolve.
        std::string resolved;
        if (!ResolveHostName(address, resolved)) {
            platform::NoteCause("cannot resolve host name " + std::string(address), "no IPv4 address for it");
        }
        return;
    }
    // The settings are read here so that the cause names the configured port and time-out.
    const tvlsnmp::Settings settings = tvlsnmp::ReadSettings();
    const std::string cause = FailedRequestCause(answer, object, settings);
    if (!cause.empty()) platform::NoteCause(SnmpRequestWhat(address, settings), cause);
}

// A status block of another size than 32 bytes cannot be read as one.
void NoteWrongStatusSize(const char* address, SnmpObject object, uint16_t read)
{
    // For example, a 40-byte block notes "has 40 bytes, not 32".
    const std::vector<uint32_t> id = SnmpObjectId(object);
    platform::NoteCause(SnmpRequestWhat(address, tvlsnmp::ReadSettings()),
                        "the printer's status block " + FormatObjectId(id.data(), id.size()) + " has " +
                            std::to_string(read) + " bytes, not " + std::to_string(StatusBlock::kSize));
}

} // namespace

int CStatus_snmp::MibTryCount() { return g_mibTryCount; }

void CStatus_snmp::SetMibTryCount(int count) { g_mibTryCount = count; }

CStatus_snmp::CStatus_snmp(const std::string& address) : address_(address)
{
    BindLibrary(std::make_unique<DlSnmpBinding>(SnmpLibraryPath()));
}

CStatus_snmp::CStatus_snmp(const std::string& address, std::unique_ptr<ISnmpBinding> binding) : address_(address)
{
    BindLibrary(std::move(binding));
}

CStatus_snmp::~CStatus_snmp() = default;

void CStatus_snmp::BindLibrary(std::unique_ptr<ISnmpBinding> binding)
{
    // A library without its functions stays held until the object ends.
    binding_ = std::move(binding);
    // With a bound library the try count is also loaded from the settings. Without one, readyCode_
    // makes every query that checks it answer kResultSnmpLibraryMissing.
    if (binding_ && binding_->IsBound()) {
        SetMibTryCount(GetSnmpTryCount());
        readyCode_ = kResultSuccess;
    } else {
        readyCode_ = kResultSnmpLibraryMissing;
    }
}

int32_t CStatus_snmp::LibraryCheck()
{
    if (readyCode_ != kResultSuccess) {
        WriteDebugLog("*ERR: SNMP library pointer NULL.");
        return kResultSnmpLibraryMissing;
    }
    return kResultSuccess;
}

// Arguments are checked first. A missing address or output therefore reports kResultInternalError
// even when the library is missing too.
int32_t CStatus_snmp::Checks(bool argumentsPresent)
{
    if (address_.empty() || !argumentsPresent) {
        LogInvalidArguments();
        return kResultInternalError;
    }
    return LibraryCheck();
}

int32_t CStatus_snmp::GetMIBData(const char* address, const uint32_t* identifiers, uint16_t count, void* buffer,
                                 uint16_t size, uint16_t* read)
{
    return ReadMib(address, identifiers, count, buffer, size, read, true);
}

int32_t CStatus_snmp::ReadMib(const char* address, const uint32_t* identifiers, uint16_t count, void* buffer,
                              uint16_t size, uint16_t* read, bool noteFailure)
{
    WriteDebugLog("CStatus_snmp::GetMIBData Called.");
    // Null pointers are refused before the buffer is cleared, so in that case the caller's buffer
    // and count are left untouched.
    if (address == nullptr || identifiers == nullptr || buffer == nullptr || read == nullptr) {
        LogInvalidArguments();
        return kResultPrinterInfoFailed;
    }
    *read = 0;
    // Past the argument check, the buffer and count are zeroed before anything else can fail. A
    // failed request therefore leaves zeros and a count of 0.
    std::memset(buffer, 0, size);
    if (readyCode_ != kResultSuccess || !binding_) {
        WriteDebugLog("*ERR: Failed to IsSnmpLibReady - %x", static_cast<unsigned>(IsSnmpLibReady()));
        return kResultSnmpLibraryMissing;
    }

    // The records live for this one request.
    std::array<uint8_t, kTvlSnmpValueCapacity> reply{};
    // The id record points at the caller's identifiers, which must stay valid until the request
    // ends. The count is given in both count fields.
    TvlSnmpObjectId idRecord{};
    idRecord.count = count;
    idRecord.countAgain = count;
    idRecord.ids = identifiers;
    TvlSnmpValue valueRecord{};
    valueRecord.length = 0;
    valueRecord.capacity = kTvlSnmpValueCapacity;
    valueRecord.buffer = reply.data();
    TvlSnmpRequest request{};
    request.objectId = &idRecord;
    request.valueType = kTvlSnmpRequestValueType;
    request.integer = 0;
    request.value = &valueRecord;
    TvlSnmpContext context{};
    binding_->SnmpInit(&context, 1);
    context.objectId = &idRecord;
    context.valueCapacity = kTvlSnmpValueCapacity;

    const std::string object = FormatObjectId(identifiers, count);
    WriteDebugLog("m_pfgMain2 - %s", object.c_str());
    WriteDebugLog("MibTryCount - %s", std::to_string(g_mibTryCount).c_str());

    int failed = 0;
    // Any nonzero answer is retried. With a try count of 3, the third failure ends the loop, and
    // only that last answer is turned into a cause.
    for (;;) {
        const int answer = binding_->GMain2(&context, &request, 1, address);
        if (answer == 0) break;
        ++failed;
        // At least one attempt, even for a try count of 0 or less.
        if (failed >= g_mibTryCount) {
            WriteDebugLog("*ERR: Failed to m_pfgMain2 - %x", static_cast<unsigned>(IsSnmpLibReady()));
            if (noteFailure) NoteFailedRequest(address, object, answer);
            return kResultSendFailedMibTryCount;
        }
    }
    // The count logged is the number of failed attempts before the one that succeeded.
    WriteDebugLog("MibActualDoCount - %s", std::to_string(failed).c_str());

    auto* out = static_cast<uint8_t*>(buffer);
    // Boolean, integer and counter replies come back in request.integer and are copied as its four
    // bytes. An IP address is the reply buffer's first four bytes. Any other type is copied as
    // bytes of the reply's length.
    switch (context.replyType) {
    case kTvlSnmpTypeBoolean:
    case kTvlSnmpTypeInteger:
    case kTvlSnmpTypeCounter32:
        WriteDebugLog("Read - mess_type = %d, Size = %d", context.replyType, 4);
        if (size < 4) {
            WriteDebugLog("*ERR: Buffer size is not enough. buff=%d, size=%d", size, 4);
            return kResultPrinterInfoFailed;
        }
        *read = 4;
        std::memcpy(out, &request.integer, 4);
        break;
    case kTvlSnmpTypeIpAddress:
        WriteDebugLog("Read - mess_type = MIB_TYPE_IP, Size = 4");
        if (size < 4) {
            WriteDebugLog("*ERR: Buffer size is not enough. buff=%d, size=4", size);
            return kResultPrinterInfoFailed;
        }
        *read = 4;
        std::memcpy(out, reply.data(), 4);
        break;
    default: {
        // The library's count is trusted no further than its own buffer.
        const uint16_t length = std::min<uint16_t>(valueRecord.length, kTvlSnmpValueCapacity);
        *read = std::min(size, length);
        WriteDebugLog("Read - mess_type = MIB_TYPE_STRING, Size = %d", *read);
        std::memcpy(out, reply.data(), *read);
        break;
    }
    }
    DumpDebugData("FromMIB.bin", out, *read);
    return kResultSuccess;
}

int32_t CStatus_snmp::ReadObject(SnmpObject object, void* buffer, uint16_t size, uint16_t* read, bool noteFailure)
{
    const std::vector<uint32_t> id = SnmpObjectId(object);
    return ReadMib(address_.c_str(), id.data(), static_cast<uint16_t>(id.size()), buffer, size, read, noteFailure);
}

int32_t CStatus_snmp::FillCache(bool* wrongSize)
{
    *wrongSize = false;
    // Fill is handed the reader that gets a fresh block. Only a successful read of exactly 32
    // bytes is assigned to the cache.
    return cache_.Fill([this, wrongSize](StatusBlock& block) {
        // Read into the library's whole buffer so that a block too long shows too.
        std::array<uint8_t, kTvlSnmpValueCapacity> data{};
        uint16_t read = 0;
        const int32_t result = ReadObject(SnmpObject::StatusBlock, data.data(), data.size(), &read);
        if (result != kResultSuccess) {
            return result;
        }
        // A block of any other length sets wrongSize, is logged and noted as the cause, and fails
        // with kResultPrinterInfoFailed.
        if (read != StatusBlock::kSize) {
            LogWrongStatusSize(read);
            NoteWrongStatusSize(address_.c_str(), SnmpObject::StatusBlock, read);
            *wrongSize = true;
            return kResultPrinterInfoFailed;
        }
        block.Assign(data.data(), StatusBlock::kSize);
        return kResultSuccess;
    });
}

int32_t CStatus_snmp::EnsureCache(bool* wrongSize)
{
    *wrongSize = false;
    // A valid cache answers with no request at all. The library is checked only before a fill.
    if (cache_.IsValid()) {
        return kResultSuccess;
    }
    const int32_t ready = LibraryCheck();
    if (ready != kResultSuccess) {
        return ready;
    }
    return FillCache(wrongSize);
}

int32_t CStatus_snmp::ReadInt32(SnmpObject object, int32_t* value, bool noteFailure)
{
    uint8_t bytes[4] = {};
    uint16_t read = 0;
    const int32_t result = ReadObject(object, bytes, sizeof bytes, &read, noteFailure);
    *value = static_cast<int32_t>(ReadLe32(bytes));
    return result;
}

int32_t CStatus_snmp::QueryStatus(int32_t* state)
{
    if (address_.empty() || state == nullptr) {
        LogInvalidArguments();
        return kResultInternalError;
    }
    bool wrongSize = false;
    if (const int32_t result = EnsureCache(&wrongSize); result != kResultSuccess) {
        // Only a wrong-sized block sets the state, to kWrongSizeState. Any other failure leaves
        // *state as it was.
        if (wrongSize) {
            *state = kWrongSizeState;
        }
        return result;
    }
    *state = PrinterState::FromStatusBlock(cache_.Block());
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryTrStatus(uint8_t* status)
{
    const int32_t checked = Checks(status != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    // The file-status block first, then the status block; the cache stays out of it.
    std::array<uint8_t, kTvlSnmpValueCapacity> data{};
    uint16_t read = 0;
    // A printer without the file-status block is asked for its status block instead.
    int32_t result = ReadObject(SnmpObject::FileStatusBlock, data.data(), data.size(), &read, false);
    // The first 32 bytes are copied out whatever the read gave. If the fallback read fails, the
    // caller still holds this first read's bytes, or zeros.
    std::memcpy(status, data.data(), StatusBlock::kSize);
    // The file-status block counts only when it is exactly 32 bytes and its first byte is nonzero.
    if (result == kResultSuccess && read == StatusBlock::kSize && data[0] != 0) {
        return kResultSuccess;
    }
    result = ReadObject(SnmpObject::StatusBlock, data.data(), data.size(), &read);
    std::memcpy(status, data.data(), StatusBlock::kSize);
    if (result != kResultSuccess) {
        return result;
    }
    if (read == StatusBlock::kSize && data[0] != 0) {
        return kResultSuccess;
    }
    // A 32-byte block whose first byte is 0 fails too, but only a size that is off notes a cause.
    LogWrongStatusSize(read);
    if (read != StatusBlock::kSize) NoteWrongStatusSize(address_.c_str(), SnmpObject::StatusBlock, read);
    return kResultPrinterInfoFailed;
}

int32_t CStatus_snmp::QueryMediaInfo(MediaInfo* info)
{
    if (address_.empty() || info == nullptr) {
        LogInvalidArguments();
        return kResultInternalError;
    }
    *info = MediaInfo{};
    info->name.clear();
    bool wrongSize = false;
    if (const int32_t result = EnsureCache(&wrongSize); result != kResultSuccess) {
        return result;
    }
    const StatusBlock& block = cache_.Block();
    // A printer of series '6' gets kResultInterfaceNotSupported, with the media fields left at
    // their defaults.
    if (block.SeriesCode() == '6') {
        return kResultInterfaceNotSupported;
    }
    info->width = block.MediaWidth();
    info->length = block.MediaLength();
    info->mediaType = block.MediaType();
    return kResultSuccess;
}

int32_t CStatus_snmp::QuerySeriesAndModelCode(char* series, char* model)
{
    if (address_.empty() || series == nullptr || model == nullptr) {
        LogInvalidArguments();
        return kResultInternalError;
    }
    bool wrongSize = false;
    if (const int32_t result = EnsureCache(&wrongSize); result != kResultSuccess) {
        return result;
    }
    *series = cache_.Block().SeriesCode();
    *model = cache_.Block().ModelCode();
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryFontList(std::vector<UserFontEntry>* fonts)
{
    const int32_t checked = Checks(fonts != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    // Once the checks pass, the list over SNMP is always empty.
    fonts->clear();
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryTq3Headers(std::vector<Tq3HeaderInfo>* headers)
{
    if (address_.empty() || headers == nullptr) {
        LogInvalidArguments();
        return kResultInternalError;
    }
    headers->clear();
    const int32_t ready = LibraryCheck();
    if (ready != kResultSuccess) {
        return ready;
    }

    // The clock starts once, and every pass measures against it. Retries therefore share one limit
    // rather than each getting a fresh one.
    const uint64_t start = platform::TickCountMs();
    auto elapsed = [start] { return platform::TickCountMs() - start; };
    unsigned failuresInRow = 0; // kept from pass to pass
    for (;;) {
        uint8_t countBytes[2] = {};
        uint16_t read = 0;
        int32_t result = ReadObject(SnmpObject::TemplateHeaderCount, countBytes, sizeof countBytes, &read);
        if (result != kResultSuccess || read != sizeof countBytes) {
            // A printer that answers its status but not the count does not list headers.
            ClearStatusCache();
            int32_t state = 0;
            const int32_t status = QueryStatus(&state);
            if (status != kResultSuccess) {
                return status;
            }
            WriteDebugLog("*ERR: Unsupported function QueryTq3Headers for the printer.");
            return kResultPrinterNotSupported;
        }
        const uint32_t expected = ReadLe16(countBytes);
        if (expected > kMaxListedHeaders) {
            // No printer stores that many: waiting for them would only stretch the limit.
            WriteDebugLog("*ERR - TQ3 count(%u) error. Data read:%u", static_cast<unsigned>(expected),
                          static_cast<unsigned>(read));
            return kResultVerifyFailed;
        }
        // The limit is worked out again each pass from the count the printer gives then.
        const uint64_t limitMs = (uint64_t{expected} + 3) * kMsPerHeader;
        headers->clear();

        // Each pass rebuilds the list from empty. It reads the next header every 200 ms until a
        // header of type 0, ten failures in a row, or the time limit.
        do {
            platform::SleepMs(kHeaderReadDelayMs);
            uint8_t header[kHeaderSize] = {};
            result = ReadObject(SnmpObject::NextTemplateHeader, header, sizeof header, &read);
            if (result != kResultSuccess) {
                // Because failuresInRow carries over, after ten failures in a row a later pass
                // stops at its first failed read.
                if (++failuresInRow >= kMaxHeaderFailures) {
                    break;
                }
                continue;
            }
            failuresInRow = 0;
            if (HeaderType(header) == 0) {
                break;
            }
            headers->push_back(Tq3HeaderInfo::FromHeader128(header, read));
        } while (elapsed() < limitMs);

        // Only a pass that gathers exactly the announced count ends the loop. A list that is short
        // or long starts another pass after 200 ms, while time remains.
        if (headers->size() == expected) {
            break;
        }
        platform::SleepMs(kPassDelayMs);
        if (elapsed() >= limitMs) {
            WriteDebugLog("*ERR: QueryTq3Headers timeout. TQ3 header count=%u, tq3 headers in list=%u.",
                          static_cast<unsigned>(expected), static_cast<unsigned>(headers->size()));
            return kResultPrinterInfoFailed;
        }
    }
    // After a full list the call waits another 4 s before returning success.
    platform::SleepMs(kListSettleMs);
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryDeviceName(std::string* name)
{
    // Series and model come from cache_ as it stands, with no fill and no argument check.
    return GetDeviceNameFromCode(cache_.Block().SeriesCode(), cache_.Block().ModelCode(), name);
}

int32_t CStatus_snmp::QueryFirmwareVersion(std::string* version)
{
    const int32_t checked = Checks(version != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    uint8_t text[kTextSize] = {};
    uint16_t read = 0;
    // A printer without the version object still tells it in its template headers.
    const int32_t result = ReadObject(SnmpObject::FirmwareVersion, text, sizeof text, &read, false);
    if (result != kResultSuccess || read == 0) {
        return QueryFirmwareVersionFromTq3(version);
    }
    *version += FirmwareVersionFromText(SnmpText(text, read));
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryFirmwareVersionFromTq3(std::string* version)
{
    if (address_.empty() || version == nullptr) {
        return kResultInternalError;
    }
    if (readyCode_ != kResultSuccess) {
        return kResultSnmpLibraryMissing;
    }
    std::vector<Tq3HeaderInfo> headers;
    const int32_t result = QueryTq3Headers(&headers);
    if (result != kResultSuccess) {
        return result;
    }
    // At least three headers are needed, and the version is taken from the second.
    if (headers.size() < 3) {
        return kResultInternalError;
    }
    const Tq3HeaderInfo& second = headers[1];
    if (headers[0].type != 0x0601 && second.type != 0x0600 && second.type != 0x0610) {
        return kResultBadFileHeader;
    }
    // Bytes 64 and 66, a dot, bytes 67 and 68 of the second header, up to the
    // first zero byte among them.
    const uint32_t dword = second.versionDword;
    // For example, a low byte '1', third byte '0', top byte '2' and versionByte '5' give "10.25".
    // A zero third byte stops the text at "1".
    const char parts[5] = {static_cast<char>(dword & 0xFF), static_cast<char>((dword >> 16) & 0xFF), '.',
                           static_cast<char>((dword >> 24) & 0xFF), static_cast<char>(second.versionByte)};
    std::string text;
    for (char c : parts) {
        if (c == '\0') {
            break;
        }
        text += c;
    }
    *version = text;
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryCountryCode(std::string* country)
{
    if (address_.empty() || country == nullptr) {
        LogInvalidArguments();
        return kResultInternalError;
    }
    bool wrongSize = false;
    if (const int32_t result = EnsureCache(&wrongSize); result != kResultSuccess) {
        // A missing library is said as it is; a failed read as the country's own failure.
        if (readyCode_ != kResultSuccess) {
            return result;
        }
        // A wrong-sized block maps to kResultPrinterInfoFailed. Any other failed read, such as no
        // answer, maps to kResultPrinterBusy.
        return wrongSize ? kResultPrinterInfoFailed : kResultPrinterBusy;
    }
    *country = GetCountryCodeString(cache_.Block().CountryCode());
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryDecimal(SnmpObject object, std::string* value)
{
    const int32_t checked = Checks(value != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    int32_t number = 0;
    const int32_t result = ReadInt32(object, &number);
    if (result != kResultSuccess) {
        return result;
    }
    *value = std::to_string(number);
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryText(SnmpObject object, std::string* text, uint16_t* read)
{
    const int32_t checked = Checks(text != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    uint8_t bytes[kTextSize] = {};
    // A null read count makes ReadMib fail with kResultPrinterInfoFailed.
    const int32_t result = ReadObject(object, bytes, sizeof bytes, read);
    if (result != kResultSuccess) {
        return result;
    }
    *text = SnmpText(bytes, *read);
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryMDMDirectMode(std::string* value) { return QueryDecimal(SnmpObject::MdmDirectMode, value); }

int32_t CStatus_snmp::QueryMDMServerName(std::string* value)
{
    const int32_t checked = Checks(value != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    uint8_t bytes[kTextSize] = {};
    uint16_t read = 0;
    const int32_t result = ReadObject(SnmpObject::MdmServerName, bytes, sizeof bytes, &read);
    if (result != kResultSuccess) {
        return result;
    }
    // An empty answer fails here, whereas QueryText accepts it.
    if (read == 0) {
        WriteDebugLog("*ERR: got empty server name.");
        return kResultPrinterInfoFailed;
    }
    *value = SnmpText(bytes, read);
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryMDMServerPort(std::string* value) { return QueryDecimal(SnmpObject::MdmServerPort, value); }

int32_t CStatus_snmp::QuerySntpServerState(std::string* value)
{
    return QueryDecimal(SnmpObject::SntpServerState, value);
}

int32_t CStatus_snmp::QueryMDMModeState(std::string* value)
{
    const int32_t checked = Checks(value != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    int32_t flags = 0;
    const int32_t result = ReadInt32(SnmpObject::MdmModeFlags, &flags);
    if (result != kResultSuccess) {
        return result;
    }
    *value = ModeFlagsText(static_cast<uint32_t>(flags));
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryMDMCommunicationState(std::string* value)
{
    const int32_t checked = Checks(value != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    uint8_t bytes[kCommunicationStateSize] = {};
    uint16_t read = 0;
    const int32_t result = ReadObject(SnmpObject::MdmCommunicationState, bytes, sizeof bytes, &read);
    if (result != kResultSuccess) {
        return result;
    }
    *value = std::to_string(static_cast<int>(static_cast<int8_t>(bytes[0])));
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryTotalPageCount(std::string* value)
{
    const int32_t checked = Checks(value != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    int32_t count = 0;
    const int32_t result = ReadInt32(SnmpObject::TotalPageCount, &count);
    if (result != kResultSuccess) {
        return result;
    }
    *value = "Print Page Count      " + std::to_string(count);
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryNodeName(std::string* name)
{
    uint16_t read = 0;
    return QueryText(SnmpObject::NodeName, name, &read);
}

int32_t CStatus_snmp::QueryFontSupportStatus(uint8_t* status)
{
    (void)status;
    // Always unsupported over SNMP, and the output is not touched.
    return kResultInterfaceNotSupported;
}

int32_t CStatus_snmp::QueryMemory(uint32_t* bytes, int kind)
{
    const int32_t checked = Checks(bytes != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    // Kind 1 gives the storage size and kind 0 the free bytes. Any other kind gives 0 bytes with
    // success and sends no request.
    if (kind != 0 && kind != 1) {
        *bytes = 0;
        return kResultSuccess;
    }
    int32_t size = 0;
    int32_t result = ReadInt32(SnmpObject::StorageSize, &size);
    if (result != kResultSuccess) {
        return result;
    }
    if (kind == 1) {
        *bytes = static_cast<uint32_t>(size);
        return kResultSuccess;
    }
    // The host-resources MIB has no free figure: it is the size less what is used,
    // and never below nothing.
    int32_t used = 0;
    result = ReadInt32(SnmpObject::StorageUsed, &used);
    if (result != kResultSuccess) {
        return result;
    }
    // Both figures are taken as unsigned 32-bit. A size of 1000 with 300 used gives 700, and with
    // 1200 used gives 0.
    const uint64_t total = static_cast<uint32_t>(size);
    const uint64_t taken = static_cast<uint32_t>(used);
    *bytes = static_cast<uint32_t>(taken < total ? total - taken : 0);
    return kResultSuccess;
}

int32_t CStatus_snmp::ReadBuffer(uint8_t* buffer, uint32_t* count)
{
    (void)buffer;
    const int32_t checked = Checks(true);
    if (checked != kResultSuccess) {
        return checked;
    }
    // Nothing is read over this channel, and the count says so.
    if (count != nullptr) {
        *count = 0;
    }
    return kResultSuccess;
}

int32_t CStatus_snmp::ReadFileStatusInfo(uint8_t* status, uint64_t timeoutMs)
{
    (void)status;
    (void)timeoutMs;
    // Only the checks run, and the status buffer and time-out go unused. Success says only that
    // the address is set and the library is bound.
    return Checks(true);
}

int32_t CStatus_snmp::ReadFileStatusInfoDefault(uint8_t* status)
{
    return ReadFileStatusInfo(status, kFileStatusTimeoutMs);
}

// Always kResultModelNotSupported, whatever the printer.
int32_t CStatus_snmp::CertificateSupport() { return kResultModelNotSupported; }

int32_t CStatus_snmp::QueryHttpSupport(int* supported)
{
    const int32_t checked = Checks(supported != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    uint8_t list[kFeatureListSize] = {};
    uint16_t read = 0;
    const int32_t result = ReadObject(SnmpObject::FeatureList, list, sizeof list, &read);
    if (result != kResultSuccess) {
        return result;
    }
    *supported = FeatureListSupportsHttps(list, read) ? 1 : 0;
    return kResultSuccess;
}

int32_t CStatus_snmp::QueryHttpLoginMode(int* mode)
{
    const int32_t checked = Checks(mode != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    int32_t value = 0;
    // A failed read counts as any value but 1, and is no failure of the run.
    (void)ReadInt32(SnmpObject::LoginMode, &value, false);
    *mode = value == 1 ? 0 : 1;
    return kResultSuccess;
}

// Dropping the cache makes the next cached query read the status block again.
void CStatus_snmp::ClearStatusCache() { cache_.Clear(); }

int32_t CStatus_snmp::IsSnmpLibReady() { return readyCode_; }

int32_t CStatus_snmp::QueryHrPrinterStatus(int* value)
{
    const int32_t checked = Checks(value != nullptr);
    if (checked != kResultSuccess) {
        return checked;
    }
    // *value gets the decoded four bytes, which are 0 after a failed read, and the read's result
    // is returned.
    return ReadInt32(SnmpObject::PrinterStatus, value);
}
