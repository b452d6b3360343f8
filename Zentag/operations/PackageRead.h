#pragma once
// What the package and template readers take from a file for the checks before a
// transfer and the verification after it. The caller's initial values stand where
// the file says nothing: the country stays '0' (no country check) unless a restart
// record gives one.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Tq3HeaderInfo.h"

struct PackageRead {
    std::string modelName; // packages only
    std::vector<Tq3HeaderInfo> records;
    int restart = 0;
    int reconnect = 0;
    char series = 0;
    char model = 0;
    char country = '0';
};

// What one template header (at least its first 32 bytes) says of the printer it
// was made for and of a restart: the series and model codes, and for a restart
// record the reconnect flag and, where the record carries one, the country.
inline void NoteHeaderCodes(const uint8_t* header, PackageRead* read)
{
    read->series = static_cast<char>(header[2]);
    read->model = static_cast<char>(header[3]);
    const uint16_t type = static_cast<uint16_t>(header[6] | (header[7] << 8));
    if (IsRestartRecordType(type)) {
        read->restart = 1;
        read->reconnect = header[29] == 0 ? 1 : 0;
        if (type == 0x0600 || type == 0x0610 || type == 0x0680) read->country = static_cast<char>(header[4]);
    }
}
