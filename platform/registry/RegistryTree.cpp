/*
 * Keeps a parsed registry as a tree of RegKey nodes. Each node owns its subkeys in the order they
 * were added and its values in a vector, with maps from upper-cased names to both for lookup
 * without case. SplitKeyPath splits each path, which is then walked from an unnamed top key:
 * Create adds missing keys, while Find only looks. The maps must stay in step with the vectors, so
 * SetValue and DeleteValue adjust valueIndex_ whenever values_ changes.
 */
#include "platform/registry/RegistryTree.h"

#include <utility>

namespace platform {

namespace {

bool HoldsLineBreakOrNul(std::string_view s)
{
    // The explicit length of 3 puts the NUL into the set; a view built from the bare literal would
    // stop at that NUL and hold only "\r\n".
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

std::string FoldRegName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

bool SplitKeyPath(std::string_view path, std::vector<std::string_view>& parts)
{
    parts.clear();
    size_t start = 0;
    // The <= reads the part after the last backslash, including an empty one. For "A\" this gives
    // "A", then an empty part at start 2, and then start 3 ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty()) {
            if (part.size() > kMaxKeyNameLength || HoldsLineBreakOrNul(part)) return false;
            // The depth check comes after the empty-part check, so doubled backslashes never count
            // toward the limit.
            if (parts.size() == kMaxKeyDepth) return false;
            parts.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

bool IsValidValueName(std::string_view name)
{
    return name.size() <= kMaxValueNameLength && !HoldsLineBreakOrNul(name);
}

RegKey::RegKey(std::string name) : name_(std::move(name)) {}

RegKey* RegKey::FindSubkey(std::string_view name)
{
    auto it = subkeyIndex_.find(FoldRegName(name));
    return it == subkeyIndex_.end() ? nullptr : it->second;
}

const RegKey* RegKey::FindSubkey(std::string_view name) const
{
    auto it = subkeyIndex_.find(FoldRegName(name));
    return it == subkeyIndex_.end() ? nullptr : it->second;
}

RegKey& RegKey::AddSubkey(std::string_view name)
{
    std::string folded = FoldRegName(name);
    auto it = subkeyIndex_.find(folded);
    // Adding an existing name in any case returns the existing key and keeps its first spelling.
    if (it != subkeyIndex_.end()) return *it->second;
    subkeys_.push_back(std::make_unique<RegKey>(std::string(name)));
    RegKey* key = subkeys_.back().get();
    subkeyIndex_.emplace(std::move(folded), key);
    return *key;
}

std::vector<const RegKey*> RegKey::SortedSubkeys() const
{
    // The index is ordered by folded name already.
    std::vector<const RegKey*> sorted;
    sorted.reserve(subkeyIndex_.size());
    // The map orders keys by byte value of the folded names, so letters compare without case but
    // '_' (0x5F) sorts after every letter: "ABC" < "ABD" < "AB_".
    for (const auto& entry : subkeyIndex_) sorted.push_back(entry.second);
    return sorted;
}

const RegValue* RegKey::FindValue(std::string_view name) const
{
    auto it = valueIndex_.find(FoldRegName(name));
    // The index is a position in values_, which stays correct only because DeleteValue shifts the
    // positions after a removal.
    return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

void RegKey::SetValue(const RegValue& value)
{
    std::string folded = FoldRegName(value.name);
    auto it = valueIndex_.find(folded);
    if (it != valueIndex_.end()) {
        RegValue& stored = values_[it->second];
        stored.type = value.type;
        // The stored name is not overwritten, so its first spelling stays.
        stored.data = value.data;
        return;
    }
    values_.push_back(value);
    valueIndex_.emplace(std::move(folded), values_.size() - 1);
}

bool RegKey::DeleteValue(std::string_view name)
{
    auto it = valueIndex_.find(FoldRegName(name));
    if (it == valueIndex_.end()) return false;
    size_t removed = it->second;
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(removed));
    valueIndex_.erase(it);
    // Later values move down one place. Deleting position 1 of [a, b, c] moves c from 2 to 1.
    for (auto& entry : valueIndex_)
        if (entry.second > removed) --entry.second;
    return true;
}

const RegKey* RegistryTree::Find(std::string_view fullPath) const
{
    std::vector<std::string_view> parts;
    // An empty path gives null, so the unnamed top key is never returned.
    if (!SplitKeyPath(fullPath, parts) || parts.empty()) return nullptr;
    const RegKey* key = &top_;
    for (std::string_view part : parts) {
        key = key->FindSubkey(part);
        if (!key) return nullptr;
    }
    return key;
}

RegKey* RegistryTree::Find(std::string_view fullPath)
{
    return const_cast<RegKey*>(std::as_const(*this).Find(fullPath));
}

RegKey* RegistryTree::Create(std::string_view fullPath)
{
    std::vector<std::string_view> parts;
    if (!SplitKeyPath(fullPath, parts) || parts.empty()) return nullptr;
    RegKey* key = &top_;
    // Past the split nothing fails; each missing key is created with the spelling it has in the
    // path.
    for (std::string_view part : parts) key = &key->AddSubkey(part);
    return key;
}

} // namespace platform
