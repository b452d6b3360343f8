/*
 * Formats the answers of the storage, read-buffer and two settings commands as strings; printing
 * is left to the caller.
 */
#include "answers/CommandOutput.h"

#include <cstdio>

#include "common/StringUtils.h"

std::string FormatStorageText(const char* label, uint32_t bytes)
{
    // Division by 1024 rounds down: 1536000 bytes give 1500, which FormatThousands then groups.
    return std::string(label) + FormatThousands(static_cast<int>(bytes / 1024)) + "KB";
}

std::string FormatReadBufferText(const uint8_t* bytes, uint32_t count)
{
    std::string text = "Read length: " + std::to_string(count) + "\n" + "Read Content: ";
    for (uint32_t i = 0; i < count; ++i) {
        // Eight bytes hold "0xff" and its terminator, the longest text one byte can give.
        char entry[8];
        std::snprintf(entry, sizeof entry, "0x%x", static_cast<unsigned>(bytes[i]));
        if (i > 0) text += ", ";
        text += entry;
    }
    return text;
}

std::string FormatUsbTimeoutStored(int ms) { return "Succeeded. (Set USB Timeout: " + std::to_string(ms) + ")\n"; }

std::string FormatTryCountStored(int count)
{
    return "Succeeded. (Set Mib Try Count to " + std::to_string(count) + ")\n";
}
