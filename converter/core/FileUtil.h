#pragma once
// CFileUtil: the converter's small file utilities. Paths are UTF-16; '\' and '/'
// both separate folders. Files are opened for reading only; Windows' deny-write
// sharing has no counterpart here.
#include <cstdint>
#include <string>
#include <string_view>

// The base the utilities derive from; it adds nothing.
class CFileReadWrite {
public:
    virtual ~CFileReadWrite() = default;
};

class CFileUtil : public CFileReadWrite {
public:
    ~CFileUtil() override = default;

    // Reads the whole file into a new block from the C allocator (malloc; the caller
    // frees it with free) of length + 1 bytes, the last byte not set. Frees the block
    // *buffer held before. Returns the length; 0 on failure, with a message shown:
    // the file cannot be opened or is empty, no memory (also for a file of 4 GiB or
    // more), or a read error (then *buffer is null).
    static uint32_t ReadWholeFile(std::u16string_view path, uint8_t** buffer);
    // What ReadWholeFile would return and show, without reading the file or taking
    // memory for it: the length, or 0 with the message of a file that cannot be
    // opened, is empty or is too large.
    static uint32_t CheckWholeFile(std::u16string_view path);
    // Reads exactly `size` bytes of the file into buffer; buffer, or null when the
    // file cannot be opened, a read fails, or the file holds fewer bytes.
    static uint8_t* ReadFileInto(std::u16string_view path, uint8_t* buffer, uint32_t size);
    // The file's length, low 32 bits; 0 when it cannot be opened for reading.
    static uint32_t GetFileLength(std::u16string_view path);
    // 1 when the file opens for reading, else 0.
    static int Exists(std::u16string_view path);
    // TryRemove when the file exists, else 0.
    static int Remove(std::u16string_view path);
    // Deletes the file: 1, or 0 when that fails.
    static int TryRemove(std::u16string_view path);

    // The text after the last separator ('\' or '/'); empty when the path ends with
    // one; the whole path when it has none.
    static std::u16string GetFileName(std::u16string_view path);
    // The path up to its last '.' (even when that '.' is in a folder name); the whole
    // path when it has none.
    static std::u16string RemoveExtension(std::u16string_view path);

private:
    // The file's full 64-bit length, or -1 when it cannot be opened for reading.
    static int64_t FullLength(std::u16string_view path);
};
