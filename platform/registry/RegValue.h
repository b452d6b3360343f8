#pragma once
// One named value of a registry key: its stored name, its type and its data bytes.
// String data is UTF-8 without a terminator; a DWORD is 4 bytes little-endian.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The type numbers of the registry's value types. Types the store has no literal
// form for (anything but String, Binary and Dword) are kept as raw bytes.
enum class RegType : uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    MultiString = 7,
    Qword = 11,
};

enum class RegStatus {
    Ok,
    NotFound,    // key or value does not exist
    BadArgument, // a name or path the store cannot hold (empty part, line break, too long)
    IoError,     // the hive file could not be read, locked or replaced
};

struct RegValue {
    std::string name; // empty for the default value ("@")
    RegType type = RegType::String;
    std::vector<uint8_t> data;

    static RegValue String(std::string_view name, std::string_view text);
    static RegValue Dword(std::string_view name, uint32_t value);
    static RegValue Binary(std::string_view name, std::vector<uint8_t> bytes);

    // The data as text: for String values only (trailing NUL bytes dropped).
    bool AsString(std::string& out) const;
    // The data as a number: for Dword values of exactly 4 bytes only.
    bool AsDword(uint32_t& out) const;
};

} // namespace platform
