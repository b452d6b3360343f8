/*
 * Answers registry reads and writes for the two hives, each backed by one file. Reads load the
 * whole file into a RegistryTree through a RegistryView and walk it by a full path, made by
 * putting the hive's root name before the key. Each static read builds a fresh view. Writes go
 * through Update, which checks the path and file and passes UpdateRegFile a change to apply to the
 * loaded tree, with the ownership that OwnerOf gives. DeleteValue reads first and writes only when
 * the value exists.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/RegFile.h"
#include "platform/files/SystemImage.h"

namespace platform {

namespace {

// The full path of a key inside the file's tree; false for a path the store
// cannot hold.
bool FullPath(Hive hive, std::string_view key, std::string& full)
{
    std::vector<std::string_view> parts;
    // SplitKeyPath alone allows kMaxKeyDepth parts; refusing that many here leaves room for the
    // root name added below, so 511 parts give a full path of 512 that RegistryTree's own split
    // still accepts.
    if (!SplitKeyPath(key, parts) || parts.size() >= kMaxKeyDepth) return false;
    full = Registry::RootName(hive);
    // Example: LocalMachine and "\SYSTEM\\Print\" give "HKEY_LOCAL_MACHINE\SYSTEM\Print", since
    // empty parts are dropped; an empty key gives the root name alone, which is the root key
    // itself.
    for (std::string_view part : parts) full.append("\\").append(part);
    return true;
}

// Only the user's hive is the user's own file.
OwnFileOwner OwnerOf(Hive hive) { return hive == Hive::CurrentUser ? OwnFileOwner::User : OwnFileOwner::Machine; }

RegStatus Update(Hive hive, std::string_view key,
                 const std::function<RegStatus(RegistryTree&, const std::string&)>& change)
{
    std::string full;
    if (!FullPath(hive, key, full)) return RegStatus::BadArgument;
    const std::string file = Registry::FilePath(hive);
    // A hive without a file path is an IoError before any change is tried.
    if (file.empty()) return RegStatus::IoError;
    // The change gets the full path built here, so the lambdas in CreateKey, SetValue and
    // DeleteValue work on tree paths and need not check the key again.
    return UpdateRegFile(
        file, [&](RegistryTree& tree) { return change(tree, full); }, OwnerOf(hive));
}

} // namespace

RegistryView::RegistryView(Hive hive) : hive_(hive)
{
    const std::string file = Registry::FilePath(hive);
    // LoadRegFile leaves the tree empty when it fails.
    loadStatus_ = file.empty() ? RegStatus::IoError : LoadRegFile(file, tree_, OwnerOf(hive));
}

const RegKey* RegistryView::FindKey(std::string_view key) const
{
    std::string full;
    // A path FullPath refuses is treated as a missing key, so the view's readers answer NotFound
    // or false, never BadArgument.
    if (!FullPath(hive_, key, full)) return nullptr;
    return tree_.Find(full);
}

bool RegistryView::KeyExists(std::string_view key) const { return FindKey(key) != nullptr; }

RegStatus RegistryView::QueryValue(std::string_view key, std::string_view name, RegValue& out) const
{
    const RegKey* k = FindKey(key);
    // On a view whose load failed the tree is empty, so this gives NotFound; only the static
    // QueryValue and Enum calls report the load status instead.
    if (!k) return RegStatus::NotFound;
    const RegValue* v = k->FindValue(name);
    if (!v) return RegStatus::NotFound;
    // The copy carries the stored spelling of the name, which can differ in case from the name
    // asked for.
    out = *v;
    return RegStatus::Ok;
}

bool RegistryView::ReadString(std::string_view key, std::string_view name, std::string& out) const
{
    RegValue v;
    return QueryValue(key, name, v) == RegStatus::Ok && v.AsString(out);
}

bool RegistryView::ReadDword(std::string_view key, std::string_view name, uint32_t& out) const
{
    RegValue v;
    return QueryValue(key, name, v) == RegStatus::Ok && v.AsDword(out);
}

bool RegistryView::ReadBinary(std::string_view key, std::string_view name, std::vector<uint8_t>& out) const
{
    RegValue v;
    // On failure out is left as it was; on success the local copy's bytes are moved into it.
    if (QueryValue(key, name, v) != RegStatus::Ok || v.type != RegType::Binary) return false;
    out = std::move(v.data);
    return true;
}

RegStatus RegistryView::EnumSubkeys(std::string_view key, std::vector<std::string>& names) const
{
    names.clear();
    const RegKey* k = FindKey(key);
    if (!k) return RegStatus::NotFound;
    // The order is the byte order of the upper-cased names, but each name keeps its stored
    // spelling.
    for (const RegKey* sub : k->SortedSubkeys()) names.push_back(sub->Name());
    return RegStatus::Ok;
}

RegStatus RegistryView::EnumValues(std::string_view key, std::vector<RegValue>& values) const
{
    values.clear();
    const RegKey* k = FindKey(key);
    if (!k) return RegStatus::NotFound;
    values = k->Values();
    return RegStatus::Ok;
}

const char* Registry::RootName(Hive hive)
{
    return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string Registry::FilePath(Hive hive)
{
    return hive == Hive::LocalMachine ? SystemImage::MachineRegistryFile() : SystemImage::UserRegistryFile();
}

// Like the other boolean reads, this gives false for a file that failed to load just as for a
// missing key.
bool Registry::KeyExists(Hive hive, std::string_view key) { return RegistryView(hive).KeyExists(key); }

RegStatus Registry::QueryValue(Hive hive, std::string_view key, std::string_view name, RegValue& out)
{
    RegistryView view(hive);
    if (view.LoadStatus() != RegStatus::Ok) return view.LoadStatus();
    return view.QueryValue(key, name, out);
}

bool Registry::ReadString(Hive hive, std::string_view key, std::string_view name, std::string& out)
{
    return RegistryView(hive).ReadString(key, name, out);
}

bool Registry::ReadDword(Hive hive, std::string_view key, std::string_view name, uint32_t& out)
{
    return RegistryView(hive).ReadDword(key, name, out);
}

bool Registry::ReadBinary(Hive hive, std::string_view key, std::string_view name, std::vector<uint8_t>& out)
{
    return RegistryView(hive).ReadBinary(key, name, out);
}

RegStatus Registry::EnumSubkeys(Hive hive, std::string_view key, std::vector<std::string>& names)
{
    RegistryView view(hive);
    if (view.LoadStatus() != RegStatus::Ok) {
        // The list is cleared here too, so a caller sees it empty on every failure.
        names.clear();
        return view.LoadStatus();
    }
    return view.EnumSubkeys(key, names);
}

RegStatus Registry::EnumValues(Hive hive, std::string_view key, std::vector<RegValue>& values)
{
    RegistryView view(hive);
    if (view.LoadStatus() != RegStatus::Ok) {
        values.clear();
        return view.LoadStatus();
    }
    return view.EnumValues(key, values);
}

RegStatus Registry::CreateKey(Hive hive, std::string_view key)
{
    return Update(hive, key, [](RegistryTree& tree, const std::string& full) {
        // Create returns null only for a path SplitKeyPath refuses, which maps to BadArgument.
        return tree.Create(full) ? RegStatus::Ok : RegStatus::BadArgument;
    });
}

RegStatus Registry::SetValue(Hive hive, std::string_view key, const RegValue& value)
{
    // The name is checked before the file is touched; an empty name is valid and stands for the
    // default value.
    if (!IsValidValueName(value.name)) return RegStatus::BadArgument;
    return Update(hive, key, [&value](RegistryTree& tree, const std::string& full) {
        RegKey* k = tree.Create(full);
        if (!k) return RegStatus::BadArgument;
        // A value with the same name in any case keeps its spelling and position; only its type
        // and data change.
        k->SetValue(value);
        return RegStatus::Ok;
    });
}

RegStatus Registry::SetString(Hive hive, std::string_view key, std::string_view name, std::string_view text)
{
    return SetValue(hive, key, RegValue::String(name, text));
}

RegStatus Registry::SetDword(Hive hive, std::string_view key, std::string_view name, uint32_t value)
{
    return SetValue(hive, key, RegValue::Dword(name, value));
}

RegStatus Registry::SetBinary(Hive hive, std::string_view key, std::string_view name, const std::vector<uint8_t>& bytes)
{
    // Binary takes its vector by value, so the caller's bytes are copied into the new value.
    return SetValue(hive, key, RegValue::Binary(name, bytes));
}

RegStatus Registry::DeleteValue(Hive hive, std::string_view key, std::string_view name)
{
    // Nothing to delete means nothing to rewrite: look first without the lock.
    RegValue existing;
    // This reloads the file, and a load failure or a missing key or value returns before any
    // rewrite. The file can change before Update runs, so the change looks again and gives
    // NotFound if the value is gone.
    RegStatus found = QueryValue(hive, key, name, existing);
    if (found != RegStatus::Ok) return found;
    return Update(hive, key, [name](RegistryTree& tree, const std::string& full) {
        RegKey* k = tree.Find(full);
        return k && k->DeleteValue(name) ? RegStatus::Ok : RegStatus::NotFound;
    });
}

} // namespace platform
