#include "operations/FontFile.h"

#include "platform/text/Bytes.h"

#include <cstring>

namespace FontFile {

namespace {

constexpr uint8_t kUploadCommand[] = {0x1B, 0x69, 0x46, 0x66, 0x00, 0x00}; // ESC i F f 0x00 0x00
constexpr size_t kIndexOffset = 6;
constexpr size_t kNameOffset = 7;
constexpr size_t kChecksumOffset = 39;
constexpr size_t kSizeOffset = 41;

} // namespace

bool IsValidName(const std::string& name)
{
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7F) return false;
        if (std::strchr("\"*/:<>?\\|", c) != nullptr) return false;
    }
    return true;
}

std::array<uint8_t, kHeadSize> BuildHead(uint8_t index, const std::string& name, uint16_t checksum, uint32_t dataSize)
{
    std::array<uint8_t, kHeadSize> head{};
    std::memcpy(head.data(), kUploadCommand, sizeof kUploadCommand);
    head[kIndexOffset] = index;
    const size_t nameBytes = name.size() < kNameFieldSize ? name.size() : kNameFieldSize;
    std::memcpy(head.data() + kNameOffset, name.data(), nameBytes);
    WriteLe16(head.data() + kChecksumOffset, checksum);
    WriteLe32(head.data() + kSizeOffset, dataSize);
    return head;
}

bool FirstFreeIndex(const std::vector<UserFontEntry>& fonts, uint8_t* index)
{
    if (fonts.size() >= kMaxFonts) return false;
    // Fewer than 256 entries leave at least one index unused. Looking for the
    // smallest one that is absent (rather than the first place where the sorted
    // list skips a number) keeps a list that names an index twice from handing out
    // an index that is taken.
    std::array<bool, kMaxFonts> used{};
    for (const UserFontEntry& font : fonts) used[font.Index()] = true;
    for (size_t i = 0; i < kMaxFonts; ++i) {
        if (!used[i]) {
            *index = static_cast<uint8_t>(i);
            return true;
        }
    }
    return false;
}

} // namespace FontFile

bool GenerateRemoveFontCommand(CDataBuffer* buffer, const std::string& index)
{
    if (buffer == nullptr) return false;
    if (index == "*") {
        constexpr uint8_t kRemoveAll[] = {0x1B, 0x69, 0x46, 0x66, 0x03, 0x00, 0x00};
        return buffer->Append(kRemoveAll, sizeof kRemoveAll);
    }
    // Digits only, read as the index check reads them (leading zeros allowed, the
    // empty text is 0); the value is bounded before it can grow past 255.
    int value = 0;
    for (const char c : index) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > FontFile::kMaxIndex) return false;
    }
    const uint8_t command[] = {0x1B, 0x69, 0x46, 0x66, 0x02, 0x00, static_cast<uint8_t>(value)};
    return buffer->Append(command, sizeof command);
}

bool CompareFontIndex(const UserFontEntry& a, const UserFontEntry& b) { return a.Index() < b.Index(); }
