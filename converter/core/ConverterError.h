// The converter's own exceptions. Inside the library a failure is thrown as one of
// these; every export catches them (and anything else) and reports a result of 0
// with a last error, so none ever leaves the library.
#pragma once

#include <cerrno>
#include <exception>
#include <string>

// Base of every exception the converter throws itself.
class ConverterError : public std::exception {
public:
    const char* what() const noexcept override { return "converter error"; }
};

// A file could not be opened, read, written, sought or removed.
class FileError : public ConverterError {
public:
    enum Cause {
        generic, // no closer reason known
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile, // no file open, or not a file
        badSeek,
        hardIO,
        diskFull,
        endOfFile, // fewer bytes than the format needs
    };

    explicit FileError(Cause cause, std::u16string path = {}, int osError = 0)
        : cause_(cause), path_(std::move(path)), osError_(osError)
    {
    }

    Cause GetCause() const noexcept { return cause_; }
    const std::u16string& GetPath() const noexcept { return path_; }
    // errno of the failed call, 0 when none.
    int GetOsError() const noexcept { return osError_; }
    const char* what() const noexcept override { return "file error"; }

    // The cause that belongs to an errno value.
    static Cause CauseFromErrno(int error) noexcept;

private:
    Cause cause_;
    std::u16string path_;
    int osError_;
};

// Memory could not be obtained (or a size that no block can have was asked for).
class MemoryError : public ConverterError {
public:
    const char* what() const noexcept override { return "out of memory"; }
};

// An argument outside what the operation accepts (for example an index beyond a list).
class InvalidArgumentError : public ConverterError {
public:
    const char* what() const noexcept override { return "invalid argument"; }
};

inline FileError::Cause FileError::CauseFromErrno(int error) noexcept
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return fileNotFound;
    case EPERM:
    case EACCES:
    case EROFS:
    case ETXTBSY:
        return accessDenied;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
    case EILSEQ:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EISDIR:
    case EBADF:
        return invalidFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case EIO:
        return hardIO;
    default:
        return generic;
    }
}
