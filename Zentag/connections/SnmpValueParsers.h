#pragma once
// Turning the bytes of SNMP replies into the status object's answers. Every parser
// reads only the bytes it is given.
#include <cstddef>
#include <cstdint>
#include <string>

// The bytes up to the first zero byte, or all of them when none is zero.
std::string SnmpText(const uint8_t* bytes, size_t size);

// The firmware text as the version the status object appends: a text holding
// '"V' followed by at least one character and a closing '"' is first cut to what
// lies between the V and that quote; its leading decimal number N (0 when there is
// none) then gives "Main V" N/100 "." and N%100 in two digits.
std::string FirmwareVersionFromText(const std::string& original);

// The feature list: items of an id byte, a length byte n and n value bytes (an
// unsigned big-endian number). True when the item with id 0x0B comes before the end
// or an item with id 0xFF and holds the value 1. An item that runs past the end
// decides nothing: the list then does not mark the feature.
bool FeatureListSupportsHttps(const uint8_t* bytes, size_t size);

// 32 characters '0' and '1', bit 31 first.
std::string ModeFlagsText(uint32_t flags);
