/*
 * Opens the file, refuses it when it is over the limit, then fills the caller's memory with
 * repeated reads, reporting the outcome in status rather than throwing.
 */
#include "core/WholeFileRead.h"

#include <algorithm>

#include "core/ConverterError.h"
#include "core/ConverterFile.h"

WholeFileRead ReadWholeConverterFile(const std::u16string& path, uint64_t maxLength,
                                     const std::function<uint8_t*(uint64_t length)>& allocate, bool seeGrowth)
{
    WholeFileRead read;
    try {
        ConverterFile file(path, ConverterFile::modeRead | ConverterFile::shareDenyWrite);
        read.length = file.GetLength();
        if (read.length > maxLength) {
            read.status = WholeFileRead::Status::TooLarge;
            return read;
        }
        if (read.length == 0) {
            read.status = WholeFileRead::Status::Read;
            return read;
        }
        uint8_t* const bytes = allocate(read.length);
        if (bytes == nullptr) {
            read.status = WholeFileRead::Status::NoMemory;
            return read;
        }
        // From here a FileError leaves Unreadable; before this line the default Unopenable stands.
        read.status = WholeFileRead::Status::Unreadable;
        while (read.got < read.length) {
            // Read takes a 32-bit count, so a file over 4 GiB is read in several calls.
            const auto want = static_cast<uint32_t>(std::min<uint64_t>(read.length - read.got, UINT32_MAX));
            const uint32_t n = file.Read(bytes + read.got, want);
            // Zero bytes before the length means the file shrank, so the status ends as Short.
            if (n == 0) break;
            read.got += n;
        }
        if (seeGrowth && read.got == read.length) {
            uint8_t more = 0;
            // A byte past the length means the file grew after it was opened.
            read.grew = file.Read(&more, 1) != 0;
        }
        read.status = read.got == read.length ? WholeFileRead::Status::Read : WholeFileRead::Status::Short;
    } catch (const FileError&) {
        // Unopenable before the length is known, Unreadable after.
    }
    return read;
}
