#include "connections/CStatus_usb.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/Bytes.h"
#include "common/DebugLog.h"
#include "connections/CStatus_usb_session.h"

// Certificate commands (ESC i X 9). Lists, removals and the result of the last
// upload. Beyond what the printer's replies say on their own, three guards keep
// a reply or an index from naming the wrong thing:
// - a length that came as one byte only is no length: 300, not a list;
// - an upload result shorter than its three bytes is no result: 300, never a
//   zero that would read as a successful upload;
// - an index text that does not begin with a digit (a minus sign included), or
//   whose number does not fit the removal's one index byte, names no certificate:
//   307 and nothing is removed (it would otherwise remove certificate 0, or the
//   one its low eight bits name).

namespace {

using namespace usbstatus;

constexpr size_t kCertificateCommandSize = 9;
constexpr size_t kCertificateRemovalSize = 10;
constexpr int kFieldsPerCertificate = 5;
constexpr int kLengthTries = 4;
constexpr int64_t kLargestIndex = 255;

// The operation bytes of one kind of certificate.
struct CertificateOps {
    uint8_t list;
    uint8_t removeAll;
    uint8_t removeOne;
    uint8_t result;
};
constexpr CertificateOps kClientOps{0x10, 0x15, 0x11, 0x32};
constexpr CertificateOps kCaOps{0x60, 0x66, 0x61, 0x65};

// ESC i X 9 1, the count of the bytes after it (2, little-endian), 00, op.
std::array<uint8_t, kCertificateCommandSize> CertificateCommand(uint8_t op)
{
    return {0x1B, 0x69, 0x58, 0x39, 0x31, 0x02, 0x00, 0x00, op};
}

// As above with 3 bytes after the count: 00, op, index (filled in later).
std::array<uint8_t, kCertificateRemovalSize> CertificateRemoval(uint8_t op)
{
    return {0x1B, 0x69, 0x58, 0x39, 0x31, 0x03, 0x00, 0x00, op, 0x00};
}

int32_t SendCommand(IPort& port, const uint8_t* command, uint32_t size)
{
    uint32_t written = 0;
    return port.Write(command, size, &written);
}

// Splits at every ','; an empty field between two commas counts, an empty piece
// after the last comma does not.
void SplitFields(const uint8_t* data, size_t size, std::vector<std::string>* fields)
{
    size_t begin = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == ',') {
            fields->emplace_back(reinterpret_cast<const char*>(data) + begin, i - begin);
            begin = i + 1;
        }
    }
    if (begin < size) fields->emplace_back(reinterpret_cast<const char*>(data) + begin, size - begin);
}

// Byte `at` of a field; a field too short for it gives 0.
uint8_t FieldByte(const std::string& field, size_t at)
{
    return at < field.size() ? static_cast<uint8_t>(field[at]) : 0;
}

// Byte `at` of a field read as a signed byte (-128 to 127).
int SignedFieldByte(const std::string& field, size_t at)
{
    const int byte = FieldByte(field, at);
    return byte < 0x80 ? byte : byte - 0x100;
}

// Sends the list command and collects the reply's fields; *count is the number of
// complete groups of five. The port is open.
int32_t QueryCertificates(IPort& port, int* count, std::vector<std::string>* fields, const uint8_t* command)
{
    if (count == nullptr || fields == nullptr || command == nullptr) {
        WriteDebugLog("*ERR: Invalid arguments.");
        return kResultUnsupportedCommand;
    }
    int32_t result = SendCommand(port, command, kCertificateCommandSize);
    if (result != kResultSuccess) return result;

    uint8_t length[2] = {};
    uint32_t have = 0;
    {
        QuickReads quick(port);
        for (int tries = 0; tries < kLengthTries && have < sizeof length; ++tries) {
            const uint32_t missing = static_cast<uint32_t>(sizeof length) - have;
            uint32_t n = 0;
            if (!port.Read(length + have, missing, &n)) n = 0;
            have += std::min(n, missing);
        }
    }
    if (have == 1) {
        WriteDebugLog("*ERR - certificate list length not received (1 of 2 bytes).");
        return kResultPrinterInfoFailed;
    }
    const uint32_t announced = ReadLe16(length);
    std::vector<std::string> got;
    if (announced != 0) {
        std::vector<uint8_t> data;
        try {
            data.resize(announced);
        } catch (const std::bad_alloc&) {
            WriteDebugLog("*ERR - Failed to alloc memory of size %u.", announced);
            return kResultInternalError;
        }
        uint32_t n = 0;
        if (!port.Read(data.data(), announced, &n)) n = 0;
        SplitFields(data.data(), std::min(n, announced), &got);
    }
    *count = static_cast<int>(got.size() / kFieldsPerCertificate);
    fields->insert(fields->end(), got.begin(), got.end());
    return kResultSuccess;
}

// Appends each certificate's name and its validity period "year/month/day".
int32_t GetCertificatesNameAndValidityPeriod(int count, const std::vector<std::string>& fields,
                                             std::vector<std::string>* names, std::vector<std::string>* validity)
{
    if (names == nullptr || validity == nullptr) return InvalidArguments();
    if (count < 0 || static_cast<uint64_t>(fields.size()) < static_cast<uint64_t>(count) * kFieldsPerCertificate) {
        return kResultInternalError;
    }
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const size_t first = i * kFieldsPerCertificate;
        const std::string& year = fields[first + 2];
        const uint8_t yearBytes[2] = {FieldByte(year, 0), FieldByte(year, 1)};
        const unsigned years = ReadLe16(yearBytes);
        const int month = SignedFieldByte(fields[first + 3], 0) + 1;
        const int day = SignedFieldByte(fields[first + 4], 0);
        names->push_back(fields[first]);
        validity->push_back(std::to_string(years + 1900) + "/" + std::to_string(month) + "/" + std::to_string(day));
    }
    return kResultSuccess;
}

// The index of a removal: the text's leading digits. False when the text does not
// begin with a digit (a minus sign included) or the number passes `kLargestIndex`.
bool ParseCertificateIndex(const std::string& text, int64_t* index)
{
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > kLargestIndex) return false;
    }
    *index = value;
    return true;
}

// Lists the certificates of the kind and removes the one at `index`. The port is open.
int32_t RemoveCertificateByIndex(IPort& port, const std::string& index, const uint8_t* listCommand,
                                 uint8_t* removalCommand)
{
    if (index.empty() || listCommand == nullptr || removalCommand == nullptr) {
        WriteDebugLog("*ERR: Invalid arguments.");
        return kResultUnsupportedCommand;
    }
    int count = 0;
    std::vector<std::string> fields;
    const int32_t result = QueryCertificates(port, &count, &fields, listCommand);
    if (result != kResultSuccess) return result;

    int64_t value = 0;
    if (!ParseCertificateIndex(index, &value) || value >= count) {
        WriteDebugLog("*ERR - Certificate index %-.50s is not in the list of %d.", index.c_str(), count);
        return kResultItemNotFound;
    }
    removalCommand[kCertificateRemovalSize - 1] = static_cast<uint8_t>(value);
    return SendCommand(port, removalCommand, kCertificateRemovalSize);
}

// The frame of every certificate command: the printer must be available and the
// port open; the port is closed again at the end.
int32_t OnOpenPort(bool available, const std::function<int32_t()>& open, IPort* port,
                   const std::function<int32_t(IPort&)>& body)
{
    if (!available) return NotAvailable();
    const int32_t result = open();
    if (result != kResultSuccess) return result;
    PortSession session(port);
    return body(*port);
}

int32_t QueryCertificateList(IPort& port, uint8_t listOp, int* count, std::vector<std::string>* names,
                             std::vector<std::string>* validity)
{
    const auto command = CertificateCommand(listOp);
    std::vector<std::string> fields;
    int32_t result = QueryCertificates(port, count, &fields, command.data());
    if (result != kResultSuccess) {
        WriteDebugLog("*ERR: QueryCertificates error: %ld.", static_cast<long>(result));
        return result;
    }
    result = GetCertificatesNameAndValidityPeriod(*count, fields, names, validity);
    if (result != kResultSuccess) {
        WriteDebugLog("*ERR: GetCertificatesNameAndValidityPeriod error: %ld.", static_cast<long>(result));
        return result;
    }
    return kResultSuccess;
}

int32_t RemoveCertificates(IPort& port, const CertificateOps& ops, const std::string& index)
{
    if (index == "*") {
        const auto command = CertificateCommand(ops.removeAll);
        return SendCommand(port, command.data(), kCertificateCommandSize);
    }
    const auto list = CertificateCommand(ops.list);
    auto removal = CertificateRemoval(ops.removeOne);
    return RemoveCertificateByIndex(port, index, list.data(), removal.data());
}

// The printer's result byte of the last upload of the kind: byte 2 of its reply.
int32_t QueryCertificateResult(IPort& port, uint8_t resultOp, int* result)
{
    const auto command = CertificateCommand(resultOp);
    if (SendCommand(port, command.data(), kCertificateCommandSize) != kResultSuccess) return kResultSendFailed;
    uint8_t reply[CStatus_usb::kReadChunk] = {};
    uint32_t n = 0;
    if (!port.Read(reply, sizeof reply, &n)) n = 0;
    if (n == 0) {
        WriteDebugLog("*ERR - certificate result not received.");
        return kResultPrinterInfoFailed;
    }
    if (n < 3) {
        WriteDebugLog("*ERR - certificate result too short (%u bytes).", static_cast<unsigned>(n));
        return kResultPrinterInfoFailed;
    }
    *result = reply[2];
    return kResultSuccess;
}

} // namespace

int32_t CStatus_usb::QueryClientCertificates(int* count, std::vector<std::string>* names,
                                             std::vector<std::string>* validity)
{
    if (count == nullptr || names == nullptr || validity == nullptr) return kResultUnsupportedCommand;
    return OnOpenPort(
        available_, [this] { return OpenPort(); }, port_.get(),
        [&](IPort& port) { return QueryCertificateList(port, kClientOps.list, count, names, validity); });
}

int32_t CStatus_usb::QueryCaCertificates(int* count, std::vector<std::string>* names,
                                         std::vector<std::string>* validity)
{
    if (count == nullptr || names == nullptr || validity == nullptr) {
        WriteDebugLog("*ERR: Invalid arguments.");
        return kResultUnsupportedCommand;
    }
    return OnOpenPort(
        available_, [this] { return OpenPort(); }, port_.get(),
        [&](IPort& port) { return QueryCertificateList(port, kCaOps.list, count, names, validity); });
}

int32_t CStatus_usb::RemoveClientCertificate(const std::string& index)
{
    if (index.empty()) {
        WriteDebugLog("*ERR: Invalid arguments.");
        return kResultUnsupportedCommand;
    }
    return OnOpenPort(
        available_, [this] { return OpenPort(); }, port_.get(),
        [&](IPort& port) { return RemoveCertificates(port, kClientOps, index); });
}

int32_t CStatus_usb::RemoveCaCertificate(const std::string& index)
{
    if (index.empty()) {
        WriteDebugLog("*ERR: Invalid arguments.");
        return kResultUnsupportedCommand;
    }
    return OnOpenPort(
        available_, [this] { return OpenPort(); }, port_.get(),
        [&](IPort& port) { return RemoveCertificates(port, kCaOps, index); });
}

int32_t CStatus_usb::QueryClientCertificateStatus(int* result)
{
    if (result == nullptr) {
        WriteDebugLog("*ERR: Invalid arguments.");
        return kResultUnsupportedCommand;
    }
    return OnOpenPort(
        available_, [this] { return OpenPort(); }, port_.get(),
        [&](IPort& port) { return QueryCertificateResult(port, kClientOps.result, result); });
}

int32_t CStatus_usb::QueryCaCertificateStatus(int* result)
{
    if (result == nullptr) {
        WriteDebugLog("*ERR: Invalid arguments.");
        return kResultUnsupportedCommand;
    }
    return OnOpenPort(
        available_, [this] { return OpenPort(); }, port_.get(),
        [&](IPort& port) { return QueryCertificateResult(port, kCaOps.result, result); });
}
