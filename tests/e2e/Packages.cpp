/*
 * Builds template files and transfer packages as raw byte strings, independently of the program's
 * own readers and writers. TemplateHeader fills a fixed 128-byte header from a TemplateSpec,
 * TemplateFile appends the body, and Package puts headers, sizes and bodies behind a PJL preamble.
 * Every multi-byte field goes through PutLe.
 */
#include "Packages.h"

namespace e2e {

namespace {

// Writes the low `width` bytes of value, least significant first, over bytes the caller has
// already sized. For example, 0x1234 with width 2 gives 34 12.
void PutLe(Bytes& bytes, size_t at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

Bytes Le32(uint32_t value)
{
    Bytes b(4, '\0');
    PutLe(b, 0, value, 4);
    return b;
}

} // namespace

Bytes TemplateHeader(const TemplateSpec& spec)
{
    Bytes h(128, '\0');
    h[0] = static_cast<char>(0x90);
    h[1] = static_cast<char>(0x80);
    h[2] = spec.series;
    h[3] = spec.model;
    h[4] = spec.country;
    PutLe(h, 6, spec.type, 2);
    uint32_t sum = 0;
    // The sum runs over unsigned bytes, and only its low 16 bits are stored. A 1000-byte body of
    // 0xFF bytes sums to 255000 and stores 0xE418.
    for (char c : spec.body) sum += static_cast<uint8_t>(c);
    PutLe(h, 14, sum & 0xFFFF, 2);
    PutLe(h, 16, static_cast<uint32_t>(spec.body.size()), 4);
    PutLe(h, 20, 0x89ABCDEF, 4); // last-write time, low half
    PutLe(h, 24, 0x01DA1234, 4); // high half
    h[29] = static_cast<char>(spec.reconnect);
    // Overwrites title.size() bytes from offset 32, and the rest of the header stays zero.
    h.replace(32, spec.title.size(), spec.title);
    return h;
}

Bytes TemplateFile(const TemplateSpec& spec) { return TemplateHeader(spec) + spec.body; }

Bytes Package(const std::string& modelName, const std::vector<TemplateSpec>& templates)
{
    Bytes p = "\x1b%-12345X@PJL ENTER LANGUAGE=PCL\n\x1b\r!12355F";
    p += modelName;
    p += '\0';
    // Pads after the name's 0 byte so that the first lead-in starts at an even offset.
    if (p.size() % 2 != 0) p += '\0';
    for (const TemplateSpec& t : templates) {
        p += "\x1biFI\x1biFD";
        p += TemplateHeader(t);
        p += Le32(static_cast<uint32_t>(t.body.size()));
        p += t.body;
        if (t.body.size() % 2 != 0) p += '\0';
    }
    return p;
}

Bytes Body(size_t size)
{
    Bytes b(size, '\0');
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + 3) % 251);
    return b;
}

} // namespace e2e
