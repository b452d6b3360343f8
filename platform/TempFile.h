#pragma once
// Files and folders made in shared places (the temporary folder above all) are
// created exclusively, never opened by a name that someone else could have planted:
// mkstemps for a new unique file, mkdtemp for a new unique folder, O_EXCL / mkdir for
// a name derived from one of them (".tmp" -> ".rpk", "_tmp" folders).
#include <string>
#include <utility>

#include "platform/TempRegistry.h"

namespace platform {

// Creates a new empty file folder/<prefix><6 unique characters><suffix> with mode
// 0600 and returns its path; empty on failure. When `fd` is not null the open
// descriptor (O_RDWR, close-on-exec) is handed over, else it is closed.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                             int* fd = nullptr);

// Creates a new folder folder/<prefix><6 unique characters> with mode 0700 and
// returns its path; empty on failure.
std::string CreateUniqueFolder(const std::string& folder, const std::string& prefix);

// Creates the file `path` only if no entry of that name exists (O_CREAT|O_EXCL|
// O_NOFOLLOW, mode 0600). Returns the open descriptor (close-on-exec, O_RDWR) or -1.
int CreateFileExclusive(const std::string& path);
// Creates the folder `path` only if no entry of that name exists (mode 0700).
bool CreateFolderExclusive(const std::string& path);

// Removes `path` and, when it is a folder, everything inside it, without following
// symbolic links (a link is removed as a link). True when nothing is left.
bool RemoveTree(const std::string& path);

// Removes a file, or `path` when it names an empty folder. True when it is gone.
bool RemoveFileOrEmptyFolder(const std::string& path);

// A path owned until it is released: `Removal` deletes what it names when the
// object ends (or is moved onto), unless released first. While owned, the path is
// entered in the temporary-path table, so a run stopped by a signal removes it too.
template <bool (*Removal)(const std::string&), TempKind Kind>
class OwnedPath {
public:
    OwnedPath() = default;
    explicit OwnedPath(std::string path) : path_(std::move(path))
    {
        if (!path_.empty()) slot_ = RegisterTempPath(path_, Kind);
    }
    ~OwnedPath() { Remove(); }
    OwnedPath(const OwnedPath&) = delete;
    OwnedPath& operator=(const OwnedPath&) = delete;
    OwnedPath(OwnedPath&& other) noexcept : path_(std::move(other.path_)), slot_(other.slot_)
    {
        other.path_.clear();
        other.slot_ = -1;
    }
    OwnedPath& operator=(OwnedPath&& other) noexcept
    {
        if (this != &other) {
            Remove();
            path_ = std::move(other.path_);
            slot_ = other.slot_;
            other.path_.clear();
            other.slot_ = -1;
        }
        return *this;
    }

    const std::string& Path() const { return path_; }
    bool Empty() const { return path_.empty(); }
    // Stops owning the path: what it names stays on disk. Returns the path.
    std::string Release()
    {
        UnregisterTempPath(slot_);
        slot_ = -1;
        std::string path = std::move(path_);
        path_.clear();
        return path;
    }
    // Removes what the path names now (if any) and forgets it.
    void Remove()
    {
        if (!path_.empty()) {
            Removal(path_);
            path_.clear();
        }
        UnregisterTempPath(slot_);
        slot_ = -1;
    }

private:
    std::string path_;
    int slot_ = -1;
};

// Removes a file (or an empty folder) when the object ends, unless released.
using TempFile = OwnedPath<&RemoveFileOrEmptyFolder, TempKind::File>;

// Removes a folder with everything in it when the object ends, unless released.
// Links inside are removed, never followed.
using TempDir = OwnedPath<&RemoveTree, TempKind::Tree>;

} // namespace platform
