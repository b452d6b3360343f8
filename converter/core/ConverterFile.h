// ConverterFile: the converter's thin binary file class. Paths are UTF-16 inside the
// library and UTF-8 on disk. Every failure raises FileError, as the converter's
// callers expect of a file object; the destructor closes quietly.
//
// Writes are gathered in a small buffer (the template writers emit one word at a
// time) and flushed before any read, seek, length query or close, so the file
// always looks as if every write had gone straight to disk. Windows share modes have
// no counterpart here: shareDenyWrite is accepted and ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FileState.h"

class ConverterFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        modeCreate = 0x1000,     // create, or truncate an existing file
        modeNoTruncate = 0x2000, // with modeCreate: keep an existing file's bytes
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    ConverterFile() = default;
    // Opens at once; a failure raises FileError.
    ConverterFile(const std::u16string& path, unsigned flags);
    virtual ~ConverterFile();
    ConverterFile(const ConverterFile&) = delete;
    ConverterFile& operator=(const ConverterFile&) = delete;

    void Open(const std::u16string& path, unsigned flags);
    // Flushes and closes; a failed flush or close raises FileError (the file is
    // closed all the same).
    void Close();
    // Closes without reporting anything.
    void Abort() noexcept;
    bool IsOpen() const noexcept { return fd_ >= 0; }

    uint64_t GetLength();
    uint64_t GetPosition() const noexcept { return pos_; }
    uint64_t Seek(int64_t offset, SeekPosition from);
    void SeekToBegin() { Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    // Reads up to `count` bytes; fewer only at the end of the file.
    uint32_t Read(void* buffer, uint32_t count);
    // Writes all `count` bytes or raises FileError.
    void Write(const void* buffer, uint32_t count);
    // Cuts the file to `length` bytes (the position stays where it is).
    void Truncate(uint64_t length);

    // Little-endian writers of the template formats. The byte count some callers
    // pass along is ignored: a word is always 2 bytes.
    void WriteByte(const uint8_t* value) { Write(value, 1); }
    void WriteWord(const uint16_t* value, uint32_t ignoredCount = 2);
    void WriteDword(const uint32_t* value);
    void WriteByteValue(uint8_t value) { WriteByte(&value); }
    void WriteWordValue(uint16_t value) { WriteWord(&value); }
    void WriteDwordValue(uint32_t value) { WriteDword(&value); }

    // Last-write time of the open file: 100 ns units since 1601, UTC.
    uint64_t GetLastWriteTime();

    const std::u16string& GetFilePath() const noexcept { return path_; }
    // The text after the last '/' or '\'.
    std::u16string GetFileName() const { return FileNameOf(path_); }
    // The file's title: its name as the file system shows it. Callers that want it
    // without extension cut it before the first '.'.
    std::u16string GetFileTitle() const { return FileNameOf(path_); }

    // Deletes a file; a failure raises FileError.
    static void Remove(const std::u16string& path);
    static std::u16string FileNameOf(std::u16string_view path);

    // A UTF-16 path as the UTF-8 bytes the file system takes. A lone surrogate or a
    // NUL raises FileError(badPath).
    static std::string NativePath(const std::u16string& path);
    // Strict UTF-8 to UTF-16 (no overlong forms, no surrogates, nothing above
    // U+10FFFF); false on any malformed sequence.
    static bool WideFromUtf8(std::string_view utf8, std::u16string& wide);

protected:
    // Every byte written goes past here before it goes out: `count` bytes at
    // offset `at` of the file.
    virtual void Written(const uint8_t* /*bytes*/, uint32_t /*count*/, uint64_t /*at*/) {}

private:
    [[noreturn]] void Fail(int error) const;
    // Writes all `count` bytes at offset `at` of the file.
    void WriteAt(const uint8_t* bytes, size_t count, uint64_t at);
    void FlushBuffer();
    // The open file's status once the buffered bytes are written.
    platform::FileState FlushedStatus();

    int fd_ = -1;
    std::u16string path_;
    uint64_t pos_ = 0;
    std::vector<uint8_t> pending_; // bytes not yet written, starting at pendingAt_
    uint64_t pendingAt_ = 0;
};
