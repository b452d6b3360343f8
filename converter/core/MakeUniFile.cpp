/*
 * Produces the UTF-16 file that a conversion reads from a text source. A source beginning with a
 * UTF-16 mark is used in place. Anything else is read whole, converted from the ANSI code page and
 * written little-endian after a byte-order mark into a file inside a freshly made temporary
 * folder, which the destructor removes. Probe applies the same tests as the constructor without
 * making a copy.
 */
#include "core/MakeUniFile.h"

#include "core/ConverterError.h"
#include "core/ConverterFile.h"
#include "core/FileUtil.h"

#include "platform/text/Bytes.h"
#include "platform/text/CodePage.h"
#include "platform/files/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct FreeBlock {
    void operator()(uint8_t* p) const { std::free(p); }
};

bool IsUtf16Mark(const uint8_t* bytes)
{
    return (bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF);
}

// Writes the block in pieces the file class takes (32-bit counts).
void WriteAll(ConverterFile& file, const std::vector<uint8_t>& block)
{
    constexpr size_t kPiece = size_t{1} << 20;
    for (size_t at = 0; at < block.size(); at += kPiece) {
        // Write takes a 32-bit count, so the block goes out in 1 MiB pieces: 2.5 MiB is written as
        // 1, 1 and 0.5 MiB.
        const size_t n = block.size() - at < kPiece ? block.size() - at : kPiece;
        file.Write(block.data() + at, static_cast<uint32_t>(n));
    }
}

} // namespace

CMakeUniFile::Source CMakeUniFile::Probe(std::u16string_view sourcePath)
{
    uint8_t head[3] = {0, 0, 0};
    // ReadFileInto needs all 3 bytes, so a file of 2 bytes or fewer fails here. CheckWholeFile
    // then gives 2 or less and the result is None, even for a file holding just FF FE.
    if (CFileUtil::ReadFileInto(sourcePath, head, sizeof head) && IsUtf16Mark(head)) return Source::Unicode;
    const uint32_t size = CFileUtil::CheckWholeFile(sourcePath);
    return size <= 2 ? Source::None : Source::EightBit;
}

CMakeUniFile::CMakeUniFile(std::u16string_view sourcePath) { MakeUnicodeCopy(sourcePath); }

CMakeUniFile::~CMakeUniFile()
{
    // The copy goes with its folder; a failure to remove it is not reported.
    folder_.Remove();
}

void CMakeUniFile::MakeUnicodeCopy(std::u16string_view sourcePath)
{
    // A UTF-16 source is told by its first bytes and need not be read whole.
    uint8_t head[3] = {0, 0, 0};
    bool utf16 = CFileUtil::ReadFileInto(sourcePath, head, sizeof head) && IsUtf16Mark(head);
    uint8_t* raw = nullptr;
    // A UTF-16 source is not read whole; otherwise data owns ReadWholeFile's block and frees it on
    // every exit, including a throw.
    const uint32_t size = utf16 ? 0 : CFileUtil::ReadWholeFile(sourcePath, &raw);
    const std::unique_ptr<uint8_t, FreeBlock> data(raw);
    if (!utf16) {
        if (size <= 2 || !data) return;
        utf16 = IsUtf16Mark(data.get()); // it may have changed since its first bytes were read
    }
    if (utf16) {
        isUnicodeSource_ = true;
        path_ = sourcePath;
        return;
    }
    const uint8_t* bytes = data.get();

    const std::u16string name = CFileUtil::GetFileName(sourcePath) + u".tmp";
    const std::string folder = platform::CreateUniqueFolder(platform::GetTempFolder(), "zentag-cnv-");
    // An empty name means the folder was not made; errno is read at once, before other calls can
    // change it.
    if (folder.empty()) {
        const int error = errno;
        throw FileError(FileError::CauseFromErrno(error),
                        platform::Utf8ToUtf16(platform::GetTempFolder()) + u"/" + name, error);
    }
    folder_ = platform::TempDir(folder);
    path_ = platform::Utf8ToUtf16(folder) + u"/" + name;

    ConverterFile copy(path_, ConverterFile::modeCreate | ConverterFile::modeWrite | ConverterFile::typeBinary);
    // copyMade_ is set only after the create succeeds, so a throw from the open leaves it false.
    copyMade_ = true;

    const std::u16string text = platform::EightBitTextToWide(
        platform::AnsiCodePage(), std::string_view(reinterpret_cast<const char*>(bytes), size));
    // Empty converted text leaves the copy as an empty file, without the mark.
    if (!text.empty()) {
        std::vector<uint8_t> block(2 + 2 * text.size());
        // 0xFEFF written little-endian is FF FE, which IsUtf16Mark recognises.
        WriteLe16(block.data(), 0xFEFF); // the byte-order mark
        for (size_t i = 0; i < text.size(); ++i) WriteLe16(block.data() + 2 + 2 * i, text[i]);
        WriteAll(copy, block);
    }
    // Close writes the buffered bytes and raises FileError if that or the close fails.
    copy.Close();
}
