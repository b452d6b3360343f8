#pragma once
// The in-memory form of a registry file: a tree of keys, each with its values.
// Names compare without regard to ASCII case and keep the spelling they were
// stored with. Subkeys and values are kept in the order they were added; the
// sorted order that enumeration promises is made on request.
#include "platform/registry/RegValue.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Limits of names and depth; anything longer is refused (by writes) or skipped
// (by the parser), which keeps a hostile file from costing unbounded work.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxValueNameLength = 16383;

// The case-folded form used for comparing names (ASCII letters only).
std::string FoldRegName(std::string_view name);

// Splits "A\B\C" into its parts; empty parts (doubled or outer backslashes) are
// dropped. False when a part is too long, holds a line break or NUL, or there are
// more than kMaxKeyDepth parts.
bool SplitKeyPath(std::string_view path, std::vector<std::string_view>& parts);

// True when a value name can be stored (no line break or NUL, not too long).
bool IsValidValueName(std::string_view name);

class RegKey {
public:
    explicit RegKey(std::string name);
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    const std::string& Name() const { return name_; }

    RegKey* FindSubkey(std::string_view name);
    const RegKey* FindSubkey(std::string_view name) const;
    // Finds the subkey or adds it with the given spelling.
    RegKey& AddSubkey(std::string_view name);
    // Subkeys in case-insensitive sorted order.
    std::vector<const RegKey*> SortedSubkeys() const;
    // Subkeys in the order they were added (the order a rewrite keeps).
    const std::vector<std::unique_ptr<RegKey>>& Subkeys() const { return subkeys_; }

    const std::vector<RegValue>& Values() const { return values_; }
    const RegValue* FindValue(std::string_view name) const;
    // Replaces type and data of a value of that name (its spelling and place stay)
    // or appends it.
    void SetValue(const RegValue& value);
    // False when there is no value of that name.
    bool DeleteValue(std::string_view name);

private:
    std::string name_;
    std::vector<std::unique_ptr<RegKey>> subkeys_;
    std::map<std::string, RegKey*> subkeyIndex_; // folded name -> subkey
    std::vector<RegValue> values_;
    std::map<std::string, size_t> valueIndex_; // folded name -> index in values_
};

// A whole file: the unnamed top key holds the roots ("HKEY_LOCAL_MACHINE", ...).
class RegistryTree {
public:
    RegistryTree() : top_("") {}

    // Full paths begin with the root's name: "HKEY_LOCAL_MACHINE\SYSTEM\...".
    const RegKey* Find(std::string_view fullPath) const;
    RegKey* Find(std::string_view fullPath);
    // Finds or creates every key along the path; null for a path SplitKeyPath refuses.
    RegKey* Create(std::string_view fullPath);

    const RegKey& Top() const { return top_; }

private:
    RegKey top_;
};

} // namespace platform
