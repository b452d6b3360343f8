/*
 * Splits an archive member's name at '/' or '\' into folder components and a final name, refusing
 * absolute names and any ".." component while it splits.
 */
#include "unzip32/MemberPath.h"

namespace unzip {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

bool ParseMemberName(const std::string& raw, MemberPath* out)
{
    if (out == nullptr || raw.empty()) return false;
    if (IsSeparator(raw[0])) return false;
    if (raw.size() >= 2 && IsDriveLetter(raw[0]) && raw[1] == ':') return false;

    std::vector<std::string> parts;
    std::string last;
    size_t start = 0;
    // The loop runs once more after the last separator, so "a/b/" ends with an empty part as
    // `last`, while for "a/b" `last` is "b".
    while (start <= raw.size()) {
        size_t end = start;
        while (end < raw.size() && !IsSeparator(raw[end])) ++end;
        std::string part = raw.substr(start, end - start);
        if (part == "..") return false;
        last = part;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }

    MemberPath path;
    // "a/" and "a/." both name the folder a.
    path.isFolder = last.empty() || last == ".";
    if (!path.isFolder) {
        if (parts.empty()) return false;
        // For "x/./y" the parts are x and y; y becomes the name and x is left as the only folder.
        path.name = std::move(parts.back());
        parts.pop_back();
    }
    path.folders = std::move(parts);
    *out = std::move(path);
    return true;
}

} // namespace unzip
