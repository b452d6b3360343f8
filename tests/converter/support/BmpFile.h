// BMP files put together field by field from the file format, and 1-bit images
// drawn from text.
#pragma once

#include "Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cnvtest {

// Colours as the palette stores them.
struct Bgr {
    uint8_t blue, green, red;
};
inline constexpr Bgr kWhite{0xFF, 0xFF, 0xFF};
inline constexpr Bgr kBlack{0, 0, 0};

// One BMP file. `pixels` are the pixel bytes exactly as they stand in the file,
// rows padded by the test itself.
struct BmpFile {
    uint32_t headerSize = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 1;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t colorsUsed = 0;
    std::vector<Bgr> palette;
    std::vector<uint32_t> masks; // written after a 40-byte header, or inside a larger one
    Bytes pixels;
    std::optional<uint32_t> offBits; // default: right after the palette
    char signature[2] = {'B', 'M'};

    Bytes Build() const
    {
        const bool core = headerSize == 12;
        const size_t entry = core ? 3 : 4;
        const size_t masksAfter = headerSize == 40 ? masks.size() * 4 : 0;
        const size_t dataAt = 14 + headerSize + masksAfter + palette.size() * entry;
        Bytes out;
        out.push_back(static_cast<uint8_t>(signature[0]));
        out.push_back(static_cast<uint8_t>(signature[1]));
        PutLe(out, dataAt + pixels.size(), 4);
        PutLe(out, 0, 4);
        PutLe(out, offBits ? *offBits : dataAt, 4);
        PutLe(out, headerSize, 4);
        if (core) {
            PutLe(out, static_cast<uint16_t>(width), 2);
            PutLe(out, static_cast<uint16_t>(height), 2);
            PutLe(out, planes, 2);
            PutLe(out, bitCount, 2);
        } else {
            PutLe(out, static_cast<uint32_t>(width), 4);
            PutLe(out, static_cast<uint32_t>(height), 4);
            PutLe(out, planes, 2);
            PutLe(out, bitCount, 2);
            PutLe(out, compression, 4);
            PutLe(out, sizeImage, 4);
            PutLe(out, 2835, 4);
            PutLe(out, 2835, 4);
            PutLe(out, colorsUsed, 4);
            PutLe(out, 0, 4);
            size_t written = 40;
            if (headerSize > 40) {
                for (size_t i = 0; i < masks.size() && written + 4 <= headerSize; ++i, written += 4)
                    PutLe(out, masks[i], 4);
            }
            for (; written < headerSize; ++written) out.push_back(0);
            if (headerSize == 40)
                for (uint32_t m : masks) PutLe(out, m, 4);
        }
        for (const Bgr& c : palette) {
            out.push_back(c.blue);
            out.push_back(c.green);
            out.push_back(c.red);
            if (!core) out.push_back(0);
        }
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// The bits of a 1-bit image drawn from rows of 'X' and '.', top row first, as a BMP
// stores them: the bottom row first, each row padded to 4 bytes, the leftmost pixel
// in the high bit. An 'X' is a set bit, or with `clearX` a clear one. The first row
// gives the width.
inline Bytes MonoBits(const std::vector<std::string>& rows, bool clearX = false)
{
    const size_t height = rows.size();
    const size_t width = rows.empty() ? 0 : rows[0].size();
    const size_t stride = (width + 31) / 32 * 4;
    Bytes bits(stride * height, 0);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width && x < rows[y].size(); ++x)
            if ((rows[y][x] == 'X') != clearX)
                bits[(height - 1 - y) * stride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    return bits;
}

// A 1-bit BMP drawn from rows of 'X' (black) and '.' (white), top row first: the
// palette white then black, so that a set bit is black and printed. With
// `blackFirst` the palette is black then white and black pixels are clear bits.
inline Bytes MonoBmp(const std::vector<std::string>& rows, bool blackFirst = false)
{
    BmpFile f;
    f.height = static_cast<int32_t>(rows.size());
    f.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    f.palette = blackFirst ? std::vector<Bgr>{kBlack, kWhite} : std::vector<Bgr>{kWhite, kBlack};
    f.colorsUsed = 2;
    f.pixels = MonoBits(rows, blackFirst);
    f.sizeImage = static_cast<uint32_t>(f.pixels.size());
    return f.Build();
}

// A white image of `width` x `height` pixels: every bit clear, colour 0 white.
inline Bytes BlankBmp(uint32_t width, uint32_t height)
{
    return MonoBmp(std::vector<std::string>(height, std::string(width, '.')));
}

// A black image of `width` x `height` pixels: every bit clear, colour 0 black.
inline Bytes BlackBmp(uint32_t width, uint32_t height)
{
    return MonoBmp(std::vector<std::string>(height, std::string(width, 'X')), true);
}

} // namespace cnvtest
