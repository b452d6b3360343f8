#pragma once
// Template-data files and transfer packages written byte by byte by hand from their
// file layouts, independently of the program's readers and writers.
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

using Bytes = std::string;

struct TemplateSpec {
    std::string title;
    uint16_t type = 0x0100; // a layout: no restart
    Bytes body;
    char series = '7'; // HX-5170K
    char model = 'E';
    char country = '0';
    uint8_t reconnect = 1; // byte 29 of a restart record; 0: wait for the printer
};

// The 128-byte header: 90 80, series, model, country, 0, the type word, zeros, the
// body's 16-bit byte sum at 14, its size at 16, a fixed last-write time at 20, the
// reconnect byte at 29, the title at 32.
Bytes TemplateHeader(const TemplateSpec& spec);

// Header and body: a .tq3 file.
Bytes TemplateFile(const TemplateSpec& spec);

// The PJL preamble, the model name and its 0 byte, a pad to an even offset, then per
// template the lead-in ESC i F I ESC i F D, the header, the body size as a 32-bit
// value, the body and a pad byte after an odd body.
Bytes Package(const std::string& modelName, const std::vector<TemplateSpec>& templates);

// `size` bytes that are not all alike.
Bytes Body(size_t size);

} // namespace e2e
