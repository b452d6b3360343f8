/*
 * Reads one model data file: an optional marker, the command bytes, a count, then that many
 * records, which go to CPaperTbl::AddRecords. LoadModelDataFiles empties the table first. It then
 * does this for the build's two file names, each looked for in "3/" of the driver folder before
 * the folder itself.
 */
#include "layout/reader/ModelDataFile.h"

#include "core/ConverterError.h"
#include "core/ConverterFile.h"
#include "layout/reader/PaperTbl.h"
#include "profiles/BuildProfile.h"

#include "platform/text/CodePage.h"
#include "platform/files/SystemImage.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<uint8_t, 4> kCommand = {0x1B, 0x69, 0x55, 0x77};

bool IsMarker(const std::array<uint8_t, 4>& bytes)
{
    return std::memcmp(bytes.data(), "JJJJ", 4) == 0 || std::memcmp(bytes.data(), "EEEE", 4) == 0;
}

// Reads exactly `count` bytes; false at an early end of the file.
bool ReadExactly(ConverterFile& file, uint8_t* bytes, uint32_t count) { return file.Read(bytes, count) == count; }

void MergeRecords(ConverterFile& file)
{
    std::array<uint8_t, 4> head{};
    if (!ReadExactly(file, head.data(), 4)) return;
    // After a marker, the next four bytes must be the command; without a marker, the first four
    // must be.
    if (IsMarker(head) && !ReadExactly(file, head.data(), 4)) return;
    if (head != kCommand) return;
    uint8_t count = 0;
    if (!ReadExactly(file, &count, 1)) return;
    // A count of 0 gives an empty buffer, so no read is made and no record is added.
    std::vector<uint8_t> records(size_t{count} * CPaperTbl::kFileRecordSize);
    if (!records.empty() && !ReadExactly(file, records.data(), static_cast<uint32_t>(records.size()))) return;
    CPaperTbl::AddRecords(records, count);
}

void LoadFromDriverFolder(const std::u16string& folder, const std::u16string& name)
{
    // The folder itself is tried only when the "3/" file cannot be opened. A file there that opens
    // but holds nothing usable still stops the search.
    if (!LoadModelData(folder + u"3/" + name)) LoadModelData(folder + name);
}

} // namespace

bool LoadModelData(const std::u16string& path)
{
    ConverterFile file;
    try {
        file.Open(path, ConverterFile::modeRead | ConverterFile::shareDenyWrite);
    } catch (const ConverterError&) {
        // Failing to open is the only way this returns false.
        return false;
    }
    try {
        MergeRecords(file);
    } catch (const ConverterError&) {
        // A read error ends the file like a short one: nothing more is added.
    }
    file.Abort();
    return true;
}

void LoadModelDataFiles()
{
    // The count is reset before loading, so no record from an earlier initialisation is found.
    CPaperTbl::ClearTable();
    const std::u16string folder = platform::Utf8ToUtf16(platform::SystemImage::DriverFolder()) + u"/";
    const BuildProfile& profile = ActiveProfile();
    LoadFromDriverFolder(folder, ModelDataFileName(profile, true));
    // This file is merged second, so its record replaces the first file's record for the same
    // paper id.
    LoadFromDriverFolder(folder, ModelDataFileName(profile, false));
}
