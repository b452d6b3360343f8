#pragma once
// A C stream that is opened with retries for a given time (another process may hold
// the file for a moment) and closed when the wrapper ends. Retries wait through the
// program's clock. Only regular files open: a folder, a named pipe or a device is
// refused without waiting for it, so a user's path can never hang a run.
#include <cstdint>
#include <cstdio>
#include <string>

// One try of CFileWrapper::Open: the stream of the regular file at `path` in `mode`
// ("rb", "wb", "r+b", "a", ...), opened without blocking and close-on-exec; null
// with errno set otherwise (EISDIR for a folder, ENXIO for another kind of file).
FILE* OpenRegularFileStream(const std::string& path, const std::string& mode);

class CFileWrapper {
public:
    CFileWrapper() = default;
    ~CFileWrapper();
    CFileWrapper(const CFileWrapper&) = delete;
    CFileWrapper& operator=(const CFileWrapper&) = delete;

    // Closes a file already open, remembers `path` and opens it in `mode` ("rb",
    // "r", "w", "a", ...). A failed try is followed by a 100 ms pause; tries go on
    // while less than `timeoutMs` has passed since the start (0: one try).
    bool Open(const std::string& path, uint32_t timeoutMs, const std::string& mode);
    void Close();

    // The open stream (owned by the wrapper), null when none.
    FILE* GetFile() const { return file_; }
    bool IsOpen() const { return file_ != nullptr; }
    // The path given to the last Open.
    const std::string& GetPath() const { return path_; }

private:
    FILE* file_ = nullptr;
    std::string path_;
};
