// A test tool: builds the SNMP status object for an address, as the program does for
// an /ip: target, and prints what its queries answer, one line per query:
//
//     snmp-probe <address> <query>...
//     <query><TAB><result code><TAB><value>
//
// Queries: ready status trstatus media series devicename headers firmware
// firmware-tq3 country mdm-direct mdm-server mdm-port sntp mdm-mode mdm-comm
// pagecount nodename memory-total memory-free http-support login-mode hr-status
// readbuffer clear. Byte values are printed in hexadecimal; texts as they came.
// The SNMP library is loaded from the probe's own folder, so a test copies the probe
// and TvlSNMP.so into a folder of its own first.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "connections/CStatus_snmp.h"
#include "common/MediaInfo.h"
#include "common/Tq3HeaderInfo.h"

namespace {

// Each byte becomes two lowercase hex digits, high half first, with no separators: {0xA5, 0x01}
// gives "a501".
std::string Hex(const uint8_t* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string Hex16(uint16_t value)
{
    // "%04x" pads to four digits, so 0x2a prints "002a". Four digits and the terminator fit in
    // these eight bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

using Query = std::function<int32_t(CStatus_snmp&, std::string&)>;

// Adapts a member that fills a std::string through a pointer to the common Query signature, so the
// text queries share one entry form.
std::function<int32_t(CStatus_snmp&, std::string&)> TextQuery(int32_t (CStatus_snmp::*member)(std::string*))
{
    return [member](CStatus_snmp& s, std::string& out) { return (s.*member)(&out); };
}

const std::map<std::string, Query>& Queries()
{
    // The map is built once, on the first call, and then reused. Names must match exactly, and
    // main reports any other word as an unknown query.
    static const std::map<std::string, Query> queries = {
        {"ready", [](CStatus_snmp& s, std::string&) { return s.IsSnmpLibReady(); }},
        {"status",
         [](CStatus_snmp& s, std::string& out) {
             // Initialized so the printed value is defined even when the query leaves it
             // untouched; the other outputs below are initialized for the same reason.
             int32_t state = 0;
             const int32_t r = s.QueryStatus(&state);
             out = std::to_string(state);
             return r;
         }},
        {"trstatus",
         [](CStatus_snmp& s, std::string& out) {
             // The 32-byte block starts zeroed and is printed as 64 hex digits.
             uint8_t block[32] = {};
             const int32_t r = s.QueryTrStatus(block);
             out = Hex(block, sizeof block);
             return r;
         }},
        {"media",
         [](CStatus_snmp& s, std::string& out) {
             MediaInfo media;
             const int32_t r = s.QueryMediaInfo(&media);
             out = "width=" + std::to_string(media.width) + " length=" + std::to_string(media.length) +
                   " type=" + std::to_string(media.mediaType);
             return r;
         }},
        {"series",
         [](CStatus_snmp& s, std::string& out) {
             // '?' stays in the output for any code the query does not set.
             char series = '?', model = '?';
             const int32_t r = s.QuerySeriesAndModelCode(&series, &model);
             out = std::string(1, series) + std::string(1, model);
             return r;
         }},
        {"devicename", TextQuery(&CStatus_snmp::QueryDeviceName)},
        {"headers",
         [](CStatus_snmp& s, std::string& out) {
             std::vector<Tq3HeaderInfo> headers;
             const int32_t r = s.QueryTq3Headers(&headers);
             out = std::to_string(headers.size());
             // The count comes first, then each header's type as four hex digits, a colon and its
             // title.
             for (const Tq3HeaderInfo& h : headers) out += " " + Hex16(h.type) + ":" + h.Title();
             return r;
         }},
        {"firmware", TextQuery(&CStatus_snmp::QueryFirmwareVersion)},
        {"firmware-tq3", TextQuery(&CStatus_snmp::QueryFirmwareVersionFromTq3)},
        {"country", TextQuery(&CStatus_snmp::QueryCountryCode)},
        {"mdm-direct", TextQuery(&CStatus_snmp::QueryMDMDirectMode)},
        {"mdm-server", TextQuery(&CStatus_snmp::QueryMDMServerName)},
        {"mdm-port", TextQuery(&CStatus_snmp::QueryMDMServerPort)},
        {"sntp", TextQuery(&CStatus_snmp::QuerySntpServerState)},
        {"mdm-mode", TextQuery(&CStatus_snmp::QueryMDMModeState)},
        {"mdm-comm", TextQuery(&CStatus_snmp::QueryMDMCommunicationState)},
        {"pagecount", TextQuery(&CStatus_snmp::QueryTotalPageCount)},
        {"nodename", TextQuery(&CStatus_snmp::QueryNodeName)},
        {"memory-total",
         [](CStatus_snmp& s, std::string& out) {
             uint32_t bytes = 0;
             // The second argument is 1 here for "memory-total" and 0 below for "memory-free".
             const int32_t r = s.QueryMemory(&bytes, 1);
             out = std::to_string(bytes);
             return r;
         }},
        {"memory-free",
         [](CStatus_snmp& s, std::string& out) {
             uint32_t bytes = 0;
             const int32_t r = s.QueryMemory(&bytes, 0);
             out = std::to_string(bytes);
             return r;
         }},
        {"http-support",
         [](CStatus_snmp& s, std::string& out) {
             int value = -1;
             const int32_t r = s.QueryHttpSupport(&value);
             out = std::to_string(value);
             return r;
         }},
        {"login-mode",
         [](CStatus_snmp& s, std::string& out) {
             int value = -1;
             const int32_t r = s.QueryHttpLoginMode(&value);
             out = std::to_string(value);
             return r;
         }},
        {"hr-status",
         [](CStatus_snmp& s, std::string& out) {
             int value = -1;
             const int32_t r = s.QueryHrPrinterStatus(&value);
             out = std::to_string(value);
             return r;
         }},
        {"readbuffer",
         [](CStatus_snmp& s, std::string& out) {
             uint8_t buffer[64];
             // The count goes in as the buffer's capacity, 64, and is printed after the call. The
             // bytes read are not printed.
             uint32_t count = sizeof buffer;
             const int32_t r = s.ReadBuffer(buffer, &count);
             out = std::to_string(count);
             return r;
         }},
        {"clear",
         [](CStatus_snmp& s, std::string&) {
             s.ClearStatusCache();
             // Returns -1 and an empty value whatever ClearStatusCache does.
             return -1;
         }},
    };
    return queries;
}

} // namespace

int main(int argc, char** argv)
{
    // An address and at least one query are needed; otherwise the probe exits with code 2.
    if (argc < 3) {
        std::fprintf(stderr, "usage: snmp-probe <address> <query>...\n");
        return 2;
    }
    // One object serves all queries in command-line order. Whatever it keeps between calls carries
    // from one query to the next, and a "clear" runs at its place between them.
    CStatus_snmp status(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const auto it = Queries().find(argv[i]);
        // An unknown name stops the run with code 2, after the lines for earlier queries have
        // already been printed.
        if (it == Queries().end()) {
            std::fprintf(stderr, "snmp-probe: unknown query %s\n", argv[i]);
            return 2;
        }
        std::string value;
        const int32_t result = it->second(status, value);
        // The result is cast to int to match %d.
        std::printf("%s\t%d\t%s\n", argv[i], static_cast<int>(result), value.c_str());
        // Each line is flushed, so it reaches a pipe before the next query starts.
        std::fflush(stdout);
    }
    return 0;
}
