// CTq3File: the template-data (TQ3) file writer. The 128-byte header stays in memory
// while a converter writes the body after a blank header; CompleteHeader then fills
// in type, size, checksum, source time and names and writes the header.
//
// Header: 0 head mark 0x90, 1 head size 0x80, 2 series code, 3 model code, 4 0x30,
// 6 type word, 14 checksum word, 16 body size dword, 20 source FILETIME (low dword
// first), 32 title (16 bytes), 48 database name (16 bytes); everything else zero.
#pragma once

#include "core/ConverterFile.h"

#include <array>
#include <cstdint>
#include <string>

class CTq3File : public ConverterFile {
public:
    static constexpr uint32_t kHeaderSize = 128;

    // Template type words of the header.
    enum TemplateType : uint16_t {
        kTypeLayout = 0x100,
        kTypeCsv = 0x200,
        kTypeBitmap = 0x800,
        kTypeMessage = 0x900,
        kTypeRawData = 0xB00,
    };

    // Header field offsets.
    enum HeaderOffset : uint32_t {
        kOffType = 6,
        kOffChecksum = 14,
        kOffBodySize = 16,
        kOffFileTime = 20,
        kOffTitle = 32,
        kOffDatabase = 48,
        kNameFieldSize = 16,
    };

    // No file: only the header constants (GetHeaderSize and friends).
    CTq3File();
    // Opens `path` (FileError on failure). Without modeCreate the header is read
    // from the existing file; the position is 0 afterwards.
    CTq3File(const std::u16string& path, unsigned flags);
    ~CTq3File() override;

    // Bytes 5..127 zero, then 0x90, 0x80, series code, model code, 0x30.
    void InitHeader();
    // Writes the 128 header bytes at 0; the position is 128 afterwards.
    void WriteHeader();
    // Fills the header from the finished file and writes it: 1, or 0 with the last
    // error set (3 file error or a body shorter than the file claims, 4 empty body or
    // no memory). On failure the header on disk stays as it was.
    int CompleteHeader(uint16_t type, const std::u16string& sourcePath, const std::u16string& profilePath);

    void WriteThreeWords(const uint16_t* words);
    void WriteSixWords(const uint16_t* words);

    // The header's database name as a converter found it in the profile file's
    // bytes while reading them: CompleteHeader then does not read the file for it.
    void SetDatabaseName(const std::u16string& name)
    {
        databaseName_ = name;
        databaseNameKnown_ = true;
    }

    void SetObjectCount(uint32_t count) { objectCount_ = count; }
    uint32_t GetObjectCount() const { return objectCount_; }
    void SeekFromHeader(uint32_t position);
    uint32_t GetHeaderSize() const { return kHeaderSize; }
    // The two amounts the layout's objects section keeps free below its size limit.
    uint32_t GetLimitReserveA() const { return 10; }
    uint32_t GetLimitReserveB() const { return 16; }

    const std::array<uint8_t, kHeaderSize>& Header() const { return header_; }

    // `text` as printer code-page bytes into a 16-byte name field: whole characters,
    // at most 15 bytes, then one 0 byte; the bytes after it are left as they are.
    static void ConvertName(const std::u16string& text, uint8_t* field);
    // The text before the first '.' (the whole text without one).
    static std::u16string CutAtFirstDot(const std::u16string& text);

protected:
    void Written(const uint8_t* bytes, uint32_t count, uint64_t at) override;

private:
    void CompleteHeaderSteps(uint16_t type, const std::u16string& sourcePath, const std::u16string& profilePath);

    std::array<uint8_t, kHeaderSize> header_{};
    uint32_t objectCount_ = 0;
    uint64_t headerPosition_ = 0;
    // The body's checksum as it is written: valid while the body was written from
    // start to end, no byte twice (the bytes of a gap are zero), so that it need not
    // be read back. A body that is written over reads its bytes back.
    bool databaseNameKnown_ = false;
    std::u16string databaseName_;
    bool sumValid_ = false;
    uint16_t bodySum_ = 0;
    uint64_t bodyEnd_ = kHeaderSize; // the end of what was written of the body
};
