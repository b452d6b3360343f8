/*
 * Reads a message template through CMyIniFile. "Message" holds the file-wide keys, and "MsgData"
 * plus the current index holds each message's keys, which are read through GetObjectInt and
 * GetObjectString.
 */
#include "message/VmtFile.h"

namespace {

constexpr std::u16string_view kMessage = u"Message";

} // namespace

// The source itself is passed as both the copy and the source path.
CVmtFile::CVmtFile(std::u16string_view sourcePath) : CMyIniFile(sourcePath, sourcePath) {}

CVmtFile::~CVmtFile() = default;

std::u16string CVmtFile::GetPrinterId() const { return GetMessageString(u"PrinterID"); }

std::u16string CVmtFile::GetMessageString(std::u16string_view key) const
{
    std::u16string value;
    GetString(kMessage, key, value);
    return value;
}

int32_t CVmtFile::GetObjectInt(std::u16string_view key) const
{
    int32_t value = -1; // stays when the value is not a number
    GetInt(SectionName(index_), key, value);
    return value;
}

std::u16string CVmtFile::GetObjectString(std::u16string_view key) const
{
    std::u16string value;
    GetString(SectionName(index_), key, value);
    return value;
}

std::u16string CVmtFile::SectionName(int32_t index)
{
    std::u16string name = u"MsgData";
    const bool negative = index < 0;
    // Unsigned negation handles INT32_MIN, whose 10 digits fill the buffer. Example: 3 gives
    // "MsgData3" and -12 gives "MsgData-12".
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(index) : static_cast<uint32_t>(index);
    char16_t digits[10];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) name += u'-';
    while (n > 0) name += digits[--n];
    return name;
}
