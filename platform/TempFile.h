#pragma once
// Files and folders made in shared places (the temporary folder above all) are
// created exclusively, never opened by a name that someone else could have planted:
// mkstemps for a new unique file, mkdtemp for a new unique folder, O_EXCL / mkdir for
// a name derived from one of them (".tmp" -> ".rpk", "_tmp" folders).
#include <string>

namespace platform {

// Creates a new empty file folder/<prefix><6 unique characters><suffix> with mode
// 0600 and returns its path; empty on failure. When `fd` is not null the open
// descriptor (O_RDWR, close-on-exec) is handed over, else it is closed.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix,
                             const std::string& suffix, int* fd = nullptr);

// Creates a new folder folder/<prefix><6 unique characters> with mode 0700 and
// returns its path; empty on failure.
std::string CreateUniqueFolder(const std::string& folder, const std::string& prefix);

// Creates the file `path` only if no entry of that name exists (O_CREAT|O_EXCL|
// O_NOFOLLOW, mode 0600). Returns the open descriptor (close-on-exec, O_RDWR) or -1.
int CreateFileExclusive(const std::string& path);
// Creates the folder `path` only if no entry of that name exists (mode 0700).
bool CreateFolderExclusive(const std::string& path);

// Removes a file (or an empty folder) when the object ends, unless released.
class TempFile {
public:
    TempFile() = default;
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;

    const std::string& Path() const { return path_; }
    bool Empty() const { return path_.empty(); }
    // Stops owning the file: it stays on disk. Returns its path.
    std::string Release();
    // Removes the file now (if any) and forgets it.
    void Remove();

private:
    std::string path_;
};

// Removes a folder with everything in it when the object ends, unless released.
// Links inside are removed, never followed.
class TempDir {
public:
    TempDir() = default;
    explicit TempDir(std::string path) : path_(std::move(path)) {}
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;

    const std::string& Path() const { return path_; }
    bool Empty() const { return path_.empty(); }
    std::string Release();
    void Remove();

private:
    std::string path_;
};

// Removes `path` and, when it is a folder, everything inside it, without following
// symbolic links (a link is removed as a link). True when nothing is left.
bool RemoveTree(const std::string& path);

} // namespace platform
