#pragma once
// The registry of the system image: two hives, each a text file (platform/registry/RegFile.h)
// at the place platform/files/SystemImage.h gives. Key paths are relative to the hive's
// root and use '\' as separator: "SYSTEM\CurrentControlSet\Control\Print\Printers".
// Names of keys and values compare without case; subkeys enumerate in
// case-insensitive sorted order, values in stored order.
//
// Every static call reads the file afresh, so a change made by another process is
// seen by the next call. A walk over many keys should take one RegistryView, which
// reads the file once and answers from that consistent copy.
#include "platform/registry/RegValue.h"
#include "platform/registry/RegistryTree.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Hive {
    LocalMachine, // HKEY_LOCAL_MACHINE: the machine part of the system image
    CurrentUser,  // HKEY_CURRENT_USER: the user's own file
};

// A read-only copy of one hive as it was when the view was made.
class RegistryView {
public:
    explicit RegistryView(Hive hive);

    // IoError when the hive file exists but could not be read; the view is then empty.
    RegStatus LoadStatus() const { return loadStatus_; }

    bool KeyExists(std::string_view key) const;
    RegStatus QueryValue(std::string_view key, std::string_view name, RegValue& out) const;
    bool ReadString(std::string_view key, std::string_view name, std::string& out) const;
    bool ReadDword(std::string_view key, std::string_view name, uint32_t& out) const;
    bool ReadBinary(std::string_view key, std::string_view name, std::vector<uint8_t>& out) const;
    // Names of the key's direct subkeys, case-insensitive sorted, stored spelling.
    RegStatus EnumSubkeys(std::string_view key, std::vector<std::string>& names) const;
    // The key's values in stored order.
    RegStatus EnumValues(std::string_view key, std::vector<RegValue>& values) const;

private:
    const RegKey* FindKey(std::string_view key) const;

    Hive hive_;
    RegistryTree tree_;
    RegStatus loadStatus_;
};

class Registry {
public:
    // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
    static const char* RootName(Hive hive);
    // The hive's file (SystemImage::MachineRegistryFile / UserRegistryFile).
    static std::string FilePath(Hive hive);

    // Reads (ReadString wants a String value, ReadDword a 4-byte Dword, ReadBinary
    // a Binary value; any other type is a failed read).
    static bool KeyExists(Hive hive, std::string_view key);
    static RegStatus QueryValue(Hive hive, std::string_view key, std::string_view name, RegValue& out);
    static bool ReadString(Hive hive, std::string_view key, std::string_view name, std::string& out);
    static bool ReadDword(Hive hive, std::string_view key, std::string_view name, uint32_t& out);
    static bool ReadBinary(Hive hive, std::string_view key, std::string_view name, std::vector<uint8_t>& out);
    static RegStatus EnumSubkeys(Hive hive, std::string_view key, std::vector<std::string>& names);
    static RegStatus EnumValues(Hive hive, std::string_view key, std::vector<RegValue>& values);

    // Writes. Each one is an atomic rewrite of the hive file under its lock; keys
    // along the path are created as needed. A value of the same name (any case)
    // keeps its spelling and place and takes the new type and data.
    static RegStatus CreateKey(Hive hive, std::string_view key);
    static RegStatus SetValue(Hive hive, std::string_view key, const RegValue& value);
    static RegStatus SetString(Hive hive, std::string_view key, std::string_view name, std::string_view text);
    static RegStatus SetDword(Hive hive, std::string_view key, std::string_view name, uint32_t value);
    static RegStatus SetBinary(Hive hive, std::string_view key, std::string_view name,
                               const std::vector<uint8_t>& bytes);
    // Removes one value; the key stays. NotFound when the key or value is missing.
    static RegStatus DeleteValue(Hive hive, std::string_view key, std::string_view name);
};

} // namespace platform
