// Paper records as the paper table and the model data files hold them, put together
// by hand from their fields, and model data files made of them.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace cnvtest {

// The fields of a paper record that the converter reads.
struct Paper {
    uint16_t id = 0;
    uint16_t offset = 0;
    uint16_t width = 0;
    uint16_t top = 0;
    uint16_t bottom = 0;
    uint8_t tag = 0;    // seeds the bytes nobody interprets (tag + their offset), so records tell apart
    bool blank = false; // those bytes 0 instead
};

// 126 bytes: offset at 5, width at 7, id at 20, top margin at 114, bottom margin at
// 121 (words, low byte first).
inline Bytes PaperRecord(const Paper& p)
{
    Bytes r(126);
    for (size_t i = 0; i < r.size(); ++i) r[i] = p.blank ? 0 : static_cast<uint8_t>(p.tag + i);
    auto put = [&](size_t at, uint16_t v) {
        r[at] = static_cast<uint8_t>(v & 0xFF);
        r[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(5, p.offset);
    put(7, p.width);
    put(20, p.id);
    put(114, p.top);
    put(121, p.bottom);
    return r;
}

// One record as a model data file holds it: a leading byte, then the paper record.
inline Bytes FileRecord(const Paper& p, uint8_t lead = 0xA5) { return Concat({Bytes{lead}, PaperRecord(p)}); }

inline Bytes FileRecords(const std::vector<Paper>& papers, uint8_t lead = 0xA5)
{
    Bytes out;
    for (const Paper& p : papers) {
        const Bytes r = FileRecord(p, lead);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

inline const Bytes kModelDataCommand = {0x1B, 0x69, 0x55, 0x77};

// A model data file: after an optional marker, the command, the count byte and the
// records.
inline Bytes ModelFile(const std::vector<Paper>& papers, const std::string& marker = "", uint8_t lead = 0xA5)
{
    return Concat({Bytes(marker.begin(), marker.end()), kModelDataCommand, Bytes{static_cast<uint8_t>(papers.size())},
                   FileRecords(papers, lead)});
}

// Papers of the ids given, each field the id plus its place (offset id + 1 ...).
inline std::vector<Paper> Papers(std::initializer_list<uint16_t> ids, uint8_t tag = 0)
{
    std::vector<Paper> out;
    for (uint16_t id : ids)
        out.push_back(Paper{id, static_cast<uint16_t>(id + 1), static_cast<uint16_t>(id + 2),
                            static_cast<uint16_t>(id + 3), static_cast<uint16_t>(id + 4), tag});
    return out;
}

} // namespace cnvtest
