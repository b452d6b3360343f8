/*
 * Answers small questions about files by path: length, existence, exact reads, whole-file reads
 * and deletion. Each one opens a ConverterFile read-only and turns any ConverterError into a
 * return value of -1, 0 or null instead of letting it propagate. The whole-file reads show a
 * message for each kind of failure. CheckWholeFile uses WholeFileLength's rules, so it predicts
 * ReadWholeFile's length and messages without reading.
 */
#include "core/FileUtil.h"

#include "core/ConverterError.h"
#include "core/ConverterFile.h"
#include "core/MessageSink.h"
#include "core/WholeFileRead.h"

#include <cstdlib>

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

} // namespace

int64_t CFileUtil::FullLength(std::u16string_view path)
{
    try {
        ConverterFile file(std::u16string(path), ConverterFile::modeRead | ConverterFile::shareDenyWrite);
        return static_cast<int64_t>(file.GetLength());
    } catch (const ConverterError&) {
        return -1;
    }
}

uint32_t CFileUtil::GetFileLength(std::u16string_view path)
{
    const int64_t length = FullLength(path);
    // Only the low 32 bits are kept, so a file of 4 GiB plus 10 bytes reports 10; an unopenable
    // file reports 0, like an empty one.
    return length < 0 ? 0 : static_cast<uint32_t>(length & 0xFFFFFFFF);
}

int CFileUtil::Exists(std::u16string_view path) { return FullLength(path) >= 0 ? 1 : 0; }

// A file that exists but cannot be opened for reading is not deleted, and the call gives 0.
int CFileUtil::Remove(std::u16string_view path) { return Exists(path) ? TryRemove(path) : 0; }

int CFileUtil::TryRemove(std::u16string_view path)
{
    try {
        ConverterFile::Remove(std::u16string(path));
        return 1;
    } catch (const ConverterError&) {
        return 0;
    }
}

uint8_t* CFileUtil::ReadFileInto(std::u16string_view path, uint8_t* buffer, uint32_t size)
{
    if (!buffer && size > 0) return nullptr;
    try {
        ConverterFile file(std::u16string(path), ConverterFile::modeRead | ConverterFile::shareDenyWrite);
        uint32_t done = 0;
        while (done < size) {
            const uint32_t n = file.Read(buffer + done, size - done);
            // Read returns 0 only at the end of the file, so a file shorter than size gives null
            // rather than a partly filled buffer.
            if (n == 0) return nullptr; // the file is shorter than it was
            done += n;
        }
        return buffer;
    } catch (const ConverterError&) {
        return nullptr;
    }
}

namespace {

// The length of a file ReadWholeFile can read, or 0 once its message is shown;
// `opened` tells which of the two messages it was.
uint32_t WholeFileLength(int64_t length, std::u16string_view path, bool& opened)
{
    // Both 0 (empty) and -1 (unopenable) give the cannot-open message; opened is true only for a
    // positive length.
    opened = length > 0;
    if (length <= 0) {
        ShowMessage(CannotOpenFileMessage(path));
        return 0;
    }
    // A length + 1 that does not fit 32 bits asks for a block no reader here can use.
    if (length >= static_cast<int64_t>(UINT32_MAX)) {
        ShowMessage(kNoMemoryMessage);
        return 0;
    }
    return static_cast<uint32_t>(length);
}

} // namespace

uint32_t CFileUtil::CheckWholeFile(std::u16string_view path)
{
    bool opened = false;
    return WholeFileLength(FullLength(path), path, opened);
}

uint32_t CFileUtil::ReadWholeFile(std::u16string_view path, uint8_t** buffer)
{
    if (!buffer) return 0;
    uint8_t* block = nullptr;
    // A length + 1 that does not fit 32 bits asks for a block no reader here can use.
    const WholeFileRead read = ReadWholeConverterFile(std::u16string(path), UINT32_MAX - 1, [&](uint64_t length) {
        // The callback frees whatever *buffer held and takes length + 1 bytes, so the byte past
        // the data exists but is not set.
        std::free(*buffer);
        *buffer = nullptr;
        block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
        return block;
    });
    if (read.status == WholeFileRead::Status::Unopenable || read.length == 0) {
        ShowMessage(CannotOpenFileMessage(path));
        return 0;
    }
    // *buffer is freed and cleared here as well, so the caller is left holding null.
    if (read.status == WholeFileRead::Status::TooLarge || read.status == WholeFileRead::Status::NoMemory) {
        std::free(*buffer);
        *buffer = nullptr;
        ShowMessage(kNoMemoryMessage);
        return 0;
    }
    // Any other failed status counts as a read error, and the block taken for this read is freed.
    if (read.status != WholeFileRead::Status::Read) {
        ShowMessage(ReadErrorMessage(path));
        std::free(block);
        return 0;
    }
    *buffer = block;
    return static_cast<uint32_t>(read.length);
}

std::u16string CFileUtil::GetFileName(std::u16string_view path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) return std::u16string(path.substr(i));
    return std::u16string(path);
}

std::u16string CFileUtil::RemoveExtension(std::u16string_view path)
{
    // The last '.' anywhere counts, so u"dir.v2/file" gives u"dir".
    const size_t dot = path.rfind(u'.');
    return std::u16string(dot == std::u16string_view::npos ? path : path.substr(0, dot));
}
