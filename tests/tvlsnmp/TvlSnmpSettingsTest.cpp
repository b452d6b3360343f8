// The SNMP library stand-in's settings in the system image.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "TestRoot.h"
#include "tvlsnmp/TvlSnmpSettings.h"

namespace {

// One row per registry state: values holds the lines under the TvlSNMP key, and the last four
// fields are what ReadSettings must return.
struct SettingsCase {
    const char* name;
    std::string values; // lines under the key; empty: no key at all
    std::string community;
    uint16_t port;
    uint32_t timeoutMs;
    uint32_t retries;
};
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class TvlSnmpSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(TvlSnmpSettings, ReadFromTheSystemImageWithDefaults)
{
    const SettingsCase& c = GetParam();
    harness::TestRoot root;
    // An empty values string writes no HKLM.reg at all. That is how NoKey gets the defaults:
    // community public, port 161, timeout 1000 ms, no retries.
    if (!c.values.empty()) {
        root.WriteFile("system/HKLM.reg",
                       "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TvlSNMP]\r\n" +
                           c.values + "\r\n");
    }
    // The environment must be in place before ReadSettings, so that it reads this root's registry
    // file rather than the machine's.
    harness::ScopedProcessEnvironment environment(root.Environment());
    const tvlsnmp::Settings s = tvlsnmp::ReadSettings();
    EXPECT_EQ(c.community, s.community);
    EXPECT_EQ(c.port, s.port);
    EXPECT_EQ(c.timeoutMs, s.timeoutMs);
    EXPECT_EQ(c.retries, s.retries);
}

// The dwords are hex: 00002329 is 9001 and 000001f4 is 500. A zero port, a zero timeout, retries
// of ffffffff, a port of 00010000 (65536, too big for 16 bits) and values of the wrong type each
// fall back to their default. Value names match without regard to case, so PORT 000000a2 gives
// 162.
INSTANTIATE_TEST_SUITE_P(
    Table, TvlSnmpSettings,
    ::testing::Values(
        SettingsCase{"NoKey", "", "public", 161, 1000, 0},
        SettingsCase{"AllSet",
                     "\"Community\"=\"lab\"\r\n\"Port\"=dword:00002329\r\n\"TimeoutMs\"=dword:000001f4\r\n"
                     "\"Retries\"=dword:00000002",
                     "lab", 9001, 500, 2},
        SettingsCase{"OutOfRange",
                     "\"Port\"=dword:00000000\r\n\"TimeoutMs\"=dword:00000000\r\n\"Retries\"=dword:ffffffff", "public",
                     161, 1000, 0},
        SettingsCase{"PortTooBig", "\"Port\"=dword:00010000", "public", 161, 1000, 0},
        SettingsCase{"WrongTypes", "\"Port\"=\"162\"\r\n\"Community\"=dword:00000001", "public", 161, 1000, 0},
        SettingsCase{"NamesWithoutCase", "\"community\"=\"x\"\r\n\"PORT\"=dword:000000a2", "x", 162, 1000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
