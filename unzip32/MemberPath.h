#pragma once
// A member's name in an archive, taken apart into the folders it lies in and its
// own name. Names are written by other systems: '\' separates as '/' does, and a
// name that would reach outside the extraction folder is refused outright rather
// than mended.
#include <string>
#include <vector>

namespace unzip {

struct MemberPath {
    std::vector<std::string> folders; // from the extraction folder down
    std::string name;                 // the file's own name; empty for a folder member
    bool isFolder = false;            // the name ended with a separator or "."
};

// False for an empty name, an absolute one ("/x", "\x", "C:x") or one with a ".."
// component. Empty and "." components are dropped. A name ending in a separator or
// in "." is a folder member, which may come back with no components (the
// extraction folder itself).
bool ParseMemberName(const std::string& raw, MemberPath* out);

} // namespace unzip
