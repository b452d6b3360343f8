#pragma once
// Files and folders made in shared places (the temporary folder above all) are
// created exclusively, never opened by a name that someone else could have planted:
// mkstemps for a new unique file, mkdtemp for a new unique folder, O_EXCL / mkdir for
// a name derived from one of them (".tmp" -> ".rpk", "_tmp" folders).
#include <string>
#include <utility>

#include "platform/process/TempRegistry.h"
#include "platform/files/UniqueFd.h"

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
// symbolic links (a link is removed as a link). True when nothing is left; false
// with errno set to the first failure otherwise. However deep the tree, it keeps
// no more than two folders open.
bool RemoveTree(const std::string& path);
// Removes everything inside an open folder (which stays), as RemoveTree does; a
// file system mounted inside is left alone and counts as a failure.
bool RemoveFolderContents(int folderFd);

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
    // Removes what the path names now (if any) and forgets it. False, with errno
    // set, when something of it is left.
    bool Remove()
    {
        bool removed = true;
        if (!path_.empty()) {
            removed = Removal(path_);
            path_.clear();
        }
        UnregisterTempPath(slot_);
        slot_ = -1;
        return removed;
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

// A folder made new in the temporary folder for this run alone (mode 0700) and
// held open. Where the temporary folder lacks the sticky bit another user may
// rename the folder's entry there and put a link of theirs in its place, so the
// files inside are reached only through the folder's descriptor, as
// "/proc/self/fd/<n>/<name>": no name in the shared folder is ever followed again
// after the folder was made. Inside it nobody else can add, rename or replace an
// entry, so a library that takes paths can be given such a path to write.
class PrivateTempFolder {
public:
    PrivateTempFolder() = default;
    ~PrivateTempFolder() { Remove(); }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    PrivateTempFolder(PrivateTempFolder&&) noexcept = default;
    PrivateTempFolder& operator=(PrivateTempFolder&& other) noexcept
    {
        if (this != &other) {
            Remove();
            folder_ = std::move(other.folder_);
            fd_ = std::move(other.fd_);
        }
        return *this;
    }

    // A new folder "<prefix><6 unique characters>" in the temporary folder; Empty()
    // when it cannot be made or opened as a folder of this user's alone.
    static PrivateTempFolder Create(const std::string& prefix);

    bool Empty() const { return !fd_.Valid(); }
    // The folder's name in the temporary folder, for the log.
    const std::string& Location() const { return folder_.Path(); }
    // The path that reaches `name` inside the folder through its descriptor.
    std::string PathOf(const std::string& name) const;
    // Removes the folder with everything in it: true when nothing is left (false,
    // errno set, otherwise). The entry in the temporary folder is removed only
    // while it is still this folder.
    bool Remove();

private:
    TempDir folder_; // also what a run stopped by a signal removes
    UniqueFd fd_;
};

} // namespace platform
