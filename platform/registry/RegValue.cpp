/*
 * Builds RegValue objects of the three literal types and reads them back; the data bytes are the
 * only store. A string goes in without a terminator, a DWORD as 4 little-endian bytes through
 * WriteLe32, and each reader refuses any other type without touching its output.
 */
#include "platform/registry/RegValue.h"

#include "platform/text/Bytes.h"

namespace platform {

RegValue RegValue::String(std::string_view name, std::string_view text)
{
    RegValue v;
    v.name = std::string(name);
    v.type = RegType::String;
    v.data.assign(text.begin(), text.end());
    return v;
}

RegValue RegValue::Dword(std::string_view name, uint32_t value)
{
    RegValue v;
    v.name = std::string(name);
    v.type = RegType::Dword;
    v.data.resize(4);
    WriteLe32(v.data.data(), value);
    return v;
}

RegValue RegValue::Binary(std::string_view name, std::vector<uint8_t> bytes)
{
    RegValue v;
    v.name = std::string(name);
    v.type = RegType::Binary;
    v.data = std::move(bytes);
    return v;
}

bool RegValue::AsString(std::string& out) const
{
    if (type != RegType::String) return false;
    size_t n = data.size();
    while (n > 0 && data[n - 1] == 0) --n;
    out.assign(reinterpret_cast<const char*>(data.data()), n);
    return true;
}

bool RegValue::AsDword(uint32_t& out) const
{
    if (type != RegType::Dword || data.size() != 4) return false;
    out = ReadLe32(data.data());
    return true;
}

} // namespace platform
