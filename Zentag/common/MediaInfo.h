#pragma once
// The media loaded in the printer, as the status objects report it.
#include <cstdint>
#include <string>

struct MediaInfo {
    std::string name = "-";   // "-" when unknown
    int32_t width = 0;        // mm
    int32_t length = 0;       // mm
    int32_t mediaType = 0;    // status-block media type; low nibble 0xA: continuous tape
    int32_t formLength = 0;   // lines (series '6')
    int32_t bottomMargin = 0; // lines (series '6')
    char series = 0;          // series code of the printer that answered
};
