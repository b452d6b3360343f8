#include "frame/ConverterInfo.h"

#include "text/CnvChar.h"

#include <cstdio>

int32_t QueryInfoAnswer(int32_t type, int32_t argument)
{
    switch (type) {
    case 1:
        // Template types a caller may ask the converter for (0x900 is not one).
        return argument == 0x100 || argument == 0x200 || argument == 0x800 || argument == 0xA00 || argument == 0xB00
                   ? 1
                   : 0;
    case 2:
        return 10; // messages of a message file
    case 3:
        if (argument == 0 || argument == 2) return 15; // display codes of a message
        return argument == 1 ? 64 : 0;                 // print codes of a message
    case 4:
        return argument == 1 ? 1 : 0;
    case 5:
    case 7:
    case 8:
        return 1;
    case 6:
        CCnvChar::SetLanguage(argument);
        return 1;
    default:
        return 0;
    }
}

int32_t KeyInfo(uint32_t index, int32_t kind, char* label, uint32_t* maxIndex)
{
    const uint32_t k = (static_cast<uint32_t>(kind) >> 8) & 0xFF;
    const uint32_t highest = k == 9 ? 10 : 255;
    if (maxIndex) *maxIndex = highest;
    if (!label) return k == 9 ? 0 : 1;
    const bool kindRefused = (static_cast<uint32_t>(kind) & 0xFFFF) != 0 && k != 1 && k != 8;
    if (kindRefused || index > highest) {
        label[0] = '-';
        label[1] = '\0';
        return 0;
    }
    if (index == 0) {
        label[0] = '-';
        label[1] = '\0';
    } else {
        std::snprintf(label, 4, "%u", static_cast<unsigned>(index));
    }
    return 1;
}

int32_t KeyInfoW(uint32_t index, int32_t kind, char16_t* label, uint32_t* maxIndex)
{
    char narrow[4] = {0, 0, 0, 0};
    const int32_t result = KeyInfo(index, kind, narrow, maxIndex);
    if (label) {
        // Labels are "-" or decimal digits: the same in every ANSI code page.
        for (int i = 0; i < 4; ++i) {
            label[i] = static_cast<char16_t>(static_cast<unsigned char>(narrow[i]));
            if (narrow[i] == '\0') break;
        }
    }
    return result;
}
