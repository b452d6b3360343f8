#include "platform/registry/RegFile.h"

#include "platform/process/Diagnostic.h"
#include "platform/files/FileLock.h"
#include "platform/files/FileReplace.h"
#include "platform/files/OwnFile.h"
#include "platform/files/Paths.h"
#include "platform/files/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// A writer that cannot get the lock in this time gives up instead of hanging.
constexpr auto kLockWait = std::chrono::seconds(10);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    return FoldRegName(s.substr(0, prefix.size())) == FoldRegName(prefix);
}

// Hands out the file's lines one by one, without their line ends.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line)
    {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }
    bool Peek(std::string_view& line) const
    {
        LineReader copy = *this;
        return copy.Next(line);
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Reads a quoted string at the start of s (s[0] is the opening quote); only \\ and
// \" are escapes. Moves s past the closing quote.
bool TakeQuoted(std::string_view& s, std::string& out)
{
    out.clear();
    size_t i = 1;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
            out.push_back(s[i + 1]);
            i += 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return false;
}

bool ParseHexNumber(std::string_view s, uint32_t& out)
{
    if (s.empty() || s.size() > 8) return false;
    uint32_t v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

// "01,02, ff" with an optional trailing comma.
bool ParseHexBytes(std::string_view s, std::vector<uint8_t>& out)
{
    out.clear();
    s = TrimBlanks(s);
    while (!s.empty()) {
        size_t comma = s.find(',');
        std::string_view item = TrimBlanks(s.substr(0, comma));
        uint32_t byte = 0;
        if (item.size() > 2 || !ParseHexNumber(item, byte)) return false;
        out.push_back(static_cast<uint8_t>(byte));
        if (comma == std::string_view::npos) break;
        s = TrimBlanks(s.substr(comma + 1));
    }
    return true;
}

bool IsHexContinuation(std::string_view line)
{
    for (char c : line)
        if (HexDigit(c) < 0 && c != ',' && c != '\\' && !IsBlank(c)) return false;
    return true;
}

// Parses the data after '='. For hex data a trailing '\' continues on the next
// lines, which are taken from lines.
bool ParseData(std::string_view data, LineReader& lines, RegValue& value)
{
    data = TrimBlanks(data);
    if (!data.empty() && data.front() == '"') {
        std::string text;
        if (!TakeQuoted(data, text) || !TrimBlanks(data).empty()) return false;
        value.type = RegType::String;
        value.data.assign(text.begin(), text.end());
        return true;
    }
    if (StartsWithNoCase(data, "dword:")) {
        uint32_t number = 0;
        if (!ParseHexNumber(TrimBlanks(data.substr(6)), number)) return false;
        value = RegValue::Dword(value.name, number);
        return true;
    }
    if (!StartsWithNoCase(data, "hex")) return false;
    data.remove_prefix(3);
    uint32_t type = static_cast<uint32_t>(RegType::Binary);
    if (!data.empty() && data.front() == '(') {
        size_t close = data.find(')');
        if (close == std::string_view::npos || !ParseHexNumber(data.substr(1, close - 1), type)) return false;
        data.remove_prefix(close + 1);
    }
    if (data.empty() || data.front() != ':') return false;
    data.remove_prefix(1);

    std::string joined;
    std::string_view piece = TrimBlanks(data);
    while (!piece.empty() && piece.back() == '\\') {
        joined.append(piece.substr(0, piece.size() - 1));
        // Only a line of hex bytes continues the value; anything else (a section
        // header above all) is left for the caller and the value is dropped.
        std::string_view next;
        if (!lines.Peek(next) || !IsHexContinuation(TrimBlanks(next))) return false;
        lines.Next(next);
        piece = TrimBlanks(next);
    }
    joined.append(piece);
    value.type = static_cast<RegType>(type);
    return ParseHexBytes(joined, value.data);
}

// One value line: "name"=data or @=data.
bool ParseValueLine(std::string_view line, LineReader& lines, RegValue& value)
{
    value = RegValue();
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else {
        if (!TakeQuoted(line, value.name)) return false;
        if (!IsValidValueName(value.name)) return false;
    }
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '=') return false;
    line.remove_prefix(1);
    return ParseData(line, lines, value);
}

void AppendQuoted(std::string& out, std::string_view s)
{
    out.push_back('"');
    for (char c : s) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

void AppendHexBytes(std::string& out, const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out.push_back(',');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0f]);
    }
}

void AppendValue(std::string& out, const RegValue& v)
{
    if (v.name.empty())
        out.push_back('@');
    else
        AppendQuoted(out, v.name);
    out.push_back('=');

    const std::string_view text(reinterpret_cast<const char*>(v.data.data()), v.data.size());
    char number[32];
    switch (v.type) {
    case RegType::String:
        // A line break inside the quotes would end the line and let the rest be read
        // as sections of its own, so such text is written in its hex form.
        if (text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos) {
            AppendQuoted(out, text);
            break;
        }
        out.append("hex(1):");
        AppendHexBytes(out, v.data);
        break;
    case RegType::Binary:
        out.append("hex:");
        AppendHexBytes(out, v.data);
        break;
    case RegType::Dword:
        if (v.data.size() == 4) {
            uint32_t n = 0;
            v.AsDword(n);
            std::snprintf(number, sizeof number, "dword:%08x", n);
            out.append(number);
            break;
        }
        [[fallthrough]];
    default:
        std::snprintf(number, sizeof number, "hex(%x):", static_cast<unsigned>(v.type));
        out.append(number);
        AppendHexBytes(out, v.data);
        break;
    }
    out.push_back('\n');
}

// A key without values that has subkeys needs no section: its subkeys' sections
// bring it back.
void AppendKey(std::string& out, const RegKey& key, std::string& path)
{
    if (!key.Values().empty() || key.Subkeys().empty()) {
        // "[-..." would read as a removal: a root key named so is written behind a
        // leading separator, which the reader drops.
        out.append(path.front() == '-' ? "\n[\\" : "\n[").append(path).append("]\n");
        for (const RegValue& v : key.Values()) AppendValue(out, v);
    }
    for (const auto& sub : key.Subkeys()) {
        size_t keep = path.size();
        path.append("\\").append(sub->Name());
        AppendKey(out, *sub, path);
        path.resize(keep);
    }
}

// Opens the file and takes its exclusive lock, making sure the locked file is
// still the one at path (a writer before us may have renamed a new one there).
RegStatus OpenLocked(const std::string& path, UniqueFd& locked)
{
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        locked.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
        if (locked.Get() < 0) return RegStatus::IoError;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!LockExclusiveWithin(locked.Get(), std::max(left, std::chrono::milliseconds(0)))) return RegStatus::IoError;
        struct stat held {
        }, current{};
        if (fstat(locked.Get(), &held) != 0) return RegStatus::IoError;
        if (stat(path.c_str(), &current) == 0 && current.st_dev == held.st_dev && current.st_ino == held.st_ino)
            return RegStatus::Ok;
        if (std::chrono::steady_clock::now() >= deadline) return RegStatus::IoError;
    }
}

} // namespace

void ParseRegText(std::string_view text, RegistryTree& tree)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    LineReader lines(text);
    RegKey* current = nullptr;
    std::string_view raw;
    while (lines.Next(raw)) {
        std::string_view line = TrimBlanks(raw);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // Everything up to the last ']' is the path; a "[-...]" section (a removal)
            // or a header that does not parse takes its value lines with it.
            current = nullptr;
            size_t close = line.rfind(']');
            if (close != line.size() - 1) continue;
            std::string_view path = line.substr(1, close - 1);
            if (path.empty() || path.front() == '-') continue;
            current = tree.Create(path);
            continue;
        }
        if (line.front() != '"' && line.front() != '@') continue;
        RegValue value;
        if (ParseValueLine(line, lines, value) && current != nullptr) current->SetValue(value);
    }
}

std::string FormatRegText(const RegistryTree& tree)
{
    std::string out(kHeader);
    out.push_back('\n');
    for (const auto& root : tree.Top().Subkeys()) {
        std::string path = root->Name();
        AppendKey(out, *root, path);
    }
    return out;
}

RegStatus LoadRegFile(const std::string& path, RegistryTree& tree, OwnFileOwner owner)
{
    std::string text;
    const OwnFileStatus read = ReadOwnFile(path, text, kMaxRegFileSize, owner);
    if (read == OwnFileStatus::Missing) return RegStatus::Ok;
    if (read != OwnFileStatus::Read) return RegStatus::IoError;
    ParseRegText(text, tree);
    return RegStatus::Ok;
}

RegStatus UpdateRegFile(const std::string& path, const std::function<RegStatus(RegistryTree&)>& change,
                        OwnFileOwner owner)
{
    if (path.empty()) return RegStatus::IoError;
    // Kept for the result line of a run that fails for it: the store's own failure
    // says nothing of why.
    const auto noteFailure = [&path] { NoteCause("cannot save " + path, SystemErrorText(errno)); };
    const std::string folder = ParentFolder(path);
    if (!CreateFolders(folder)) {
        noteFailure();
        return RegStatus::IoError;
    }

    UniqueFd locked;
    errno = 0;
    RegStatus status = OpenLocked(path, locked);
    if (status != RegStatus::Ok) {
        if (errno != 0) noteFailure();
        return status;
    }

    // What is not a regular file is never replaced.
    std::string text;
    if (ReadOpenOwnFile(locked.Get(), path, text, kMaxRegFileSize, owner) != OwnFileStatus::Read)
        return RegStatus::IoError;
    RegistryTree tree;
    ParseRegText(text, tree);
    status = change(tree);
    if (status != RegStatus::Ok) return status;
    // The file locked is the one at path: the replacement keeps its mode and owner.
    if (!ReplaceFileContent(path, FormatRegText(tree))) {
        noteFailure();
        return RegStatus::IoError;
    }
    return RegStatus::Ok;
}

} // namespace platform
