// Helpers of the bitmap converter tests: BMP files put together field by field from
// the file format, a decoder of the printer's run-length rows written from the
// format (not from the encoder), and a private temporary folder per test.
#pragma once

#include "platform/Paths.h"
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void PutLe(Bytes& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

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
    std::vector<uint32_t> masks;        // written after a 40-byte header, or inside a larger one
    Bytes pixels;
    std::optional<uint32_t> offBits;    // default: right after the palette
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
            for (; written < headerSize; ++written)
                out.push_back(0);
            if (headerSize == 40)
                for (uint32_t m : masks)
                    PutLe(out, m, 4);
        }
        for (const Bgr& c : palette) {
            out.push_back(c.blue);
            out.push_back(c.green);
            out.push_back(c.red);
            if (!core)
                out.push_back(0);
        }
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// Rows of the printer's run-length code back into bytes: a control byte c below
// 0x80 is followed by c + 1 literal bytes; any other is followed by one byte that
// repeats 257 - c times (0x80: 129 times). Fails the test on a cut-off stream.
inline Bytes UnpackRows(const Bytes& packed)
{
    Bytes out;
    size_t at = 0;
    while (at < packed.size()) {
        const uint8_t c = packed[at++];
        if (c < 0x80) {
            const size_t n = c + 1u;
            if (packed.size() - at < n) {
                ADD_FAILURE() << "literal cut off at " << at;
                break;
            }
            out.insert(out.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
            at += n;
        } else {
            if (at >= packed.size()) {
                ADD_FAILURE() << "run cut off at " << at;
                break;
            }
            out.insert(out.end(), 257u - c, packed[at++]);
        }
    }
    return out;
}

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::u16string U16Ascii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

class BitmapTempTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = platform::TempDir(platform::CreateUniqueFolder(platform::GetTempFolder(), "cnvbmp-"));
        ASSERT_FALSE(dir_.Empty());
    }
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    // Test paths are plain ASCII.
    std::u16string WPath(const std::string& name) const { return U16Ascii(Path(name)); }

    platform::TempDir dir_;
};
