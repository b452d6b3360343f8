// Helpers of the image-object and second-family tests: a private folder per test,
// 1-bit BMP files drawn from text and put together field by field from the file
// format, layouts written as text and opened with the layout reader, and a fixture
// that starts and ends every test with the converter's state as after loading.
#pragma once

#include "ConverterState.h"
#include "LayoutState.h"
#include "LyfFile.h"
#include "MyIniFile.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace imgtest {

using Bytes = std::vector<uint8_t>;

inline void PutLe(Bytes& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Slice(const Bytes& bytes, size_t at, size_t count)
{
    if (at > bytes.size() || bytes.size() - at < count) {
        ADD_FAILURE() << "slice " << at << "+" << count << " beyond " << bytes.size() << " bytes";
        return {};
    }
    return Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + count));
}

inline uint32_t DwordAt(const Bytes& bytes, size_t at)
{
    const Bytes b = Slice(bytes, at, 4);
    return b.size() == 4 ? uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24 : 0;
}

inline uint16_t WordAt(const Bytes& bytes, size_t at)
{
    const Bytes b = Slice(bytes, at, 2);
    return b.size() == 2 ? static_cast<uint16_t>(b[0] | b[1] << 8) : 0;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 1-bit BMP drawn from rows of 'X' (black) and '.' (white), top row first: the
// 14-byte file header, the 40-byte info header, the palette white then black (so a
// set bit is black and printed), and the rows bottom-up, each padded to 4 bytes.
// With `blackFirst` the palette is black then white and black pixels are clear bits.
inline Bytes MonoBmp(const std::vector<std::string>& rows, bool blackFirst = false)
{
    const uint32_t height = static_cast<uint32_t>(rows.size());
    const uint32_t width = rows.empty() ? 0 : static_cast<uint32_t>(rows[0].size());
    const uint32_t stride = (width + 31) / 32 * 4;
    Bytes bits(size_t{stride} * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if ((rows[y][x] == 'X') != blackFirst)
                bits[(height - 1 - y) * stride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    const uint32_t dataAt = 14 + 40 + 8;
    Bytes out = {'B', 'M'};
    PutLe(out, dataAt + bits.size(), 4);
    PutLe(out, 0, 4);
    PutLe(out, dataAt, 4);
    PutLe(out, 40, 4);
    PutLe(out, width, 4);
    PutLe(out, height, 4);
    PutLe(out, 1, 2);       // planes
    PutLe(out, 1, 2);       // bits per pixel
    PutLe(out, 0, 4);       // uncompressed
    PutLe(out, bits.size(), 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2, 4);       // colours used
    PutLe(out, 0, 4);
    const Bytes white = {0xFF, 0xFF, 0xFF, 0x00}, black = {0x00, 0x00, 0x00, 0x00};
    const Bytes palette = blackFirst ? Concat({black, white}) : Concat({white, black});
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

// A blank image of `width` x `height` pixels.
inline Bytes BlankBmp(uint32_t width, uint32_t height)
{
    return MonoBmp(std::vector<std::string>(height, std::string(width, '.')));
}

// Every test in a folder of its own, with the layout reader opened on layouts
// written as plain text (the reader takes an ANSI profile as it takes the copy).
class ImagesFixture : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = platform::TempDir(platform::CreateUniqueFolder(platform::GetTempFolder(), "cnvimg-"));
        ASSERT_FALSE(dir_.Empty());
        ConverterState::Instance().Reset();
    }
    void TearDown() override { ConverterState::Instance().Reset(); }

    std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }
    std::u16string WideFile(const std::string& name) const { return platform::Utf8ToUtf16(File(name)); }
    std::string Folder() const { return dir_.Path(); }

    // Writes `text` as the layout `name` and opens the reader on it.
    CLyfFile OpenLayout(const std::string& text, const std::string& name = "layout.lyf")
    {
        const Bytes bytes(text.begin(), text.end());
        WriteBytes(File(name), bytes);
        platform::ForgetProfileCache();
        return CLyfFile(WideFile(name), WideFile(name));
    }

private:
    platform::TempDir dir_;
};

} // namespace imgtest
