#pragma once
// The SNMP library's own settings, values of HKLM\SOFTWARE\TvlSNMP in the system
// image: "Community" (a string, default "public"), "Port" (a DWORD, 161),
// "TimeoutMs" (a DWORD, 1000) and "Retries" (a DWORD, 0: the program retries itself).
// A value that is missing, of another type or out of its range takes its default, so
// a stray value can neither hang a request nor point it at port 0.
#include <cstdint>
#include <string>

namespace tvlsnmp {

inline constexpr const char* kSettingsKey = "SOFTWARE\\TvlSNMP";

struct Settings {
    std::string community = "public";
    uint16_t port = 161;       // 1..65535
    uint32_t timeoutMs = 1000; // 1..600000, program time
    uint32_t retries = 0;      // 0..10 further sends after the first
};

// Read afresh from the system image on every call.
Settings ReadSettings();

} // namespace tvlsnmp
