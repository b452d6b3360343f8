// Fixtures of the converter unit tests: 1-bit images drawn from text, and a
// fixture that starts and ends each test with the converter's state as after loading.
#pragma once

#include "BitmapTestSupport.h"

#include "ConverterState.h"
#include "Dib.h"

#include <string>
#include <vector>

// A 1-bit image from rows of 'X' (set bit) and '.', top row first.
inline MonoImage MakeMono(const std::vector<std::string>& rows)
{
    MonoImage m;
    m.height = static_cast<int32_t>(rows.size());
    m.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    m.stride = static_cast<uint32_t>((m.width + 31) / 32 * 4);
    m.bits.assign(static_cast<size_t>(m.stride) * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == 'X')
                m.bits[(rows.size() - 1 - y) * m.stride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    return m;
}

class ConverterBitmapTest : public BitmapTempTest {
protected:
    void SetUp() override
    {
        BitmapTempTest::SetUp();
        ConverterState::Instance().Reset();
    }
    void TearDown() override { ConverterState::Instance().Reset(); }

    // Makes `polarity` the current one the only way there is: by loading a 1-bit
    // file whose colour 0 is black (0) or white (1).
    void SetPolarity(int polarity)
    {
        BmpFile f;
        f.width = 1;
        f.height = 1;
        f.palette = polarity ? std::vector<Bgr>{kWhite, kBlack} : std::vector<Bgr>{kBlack, kWhite};
        f.pixels = {0, 0, 0, 0};
        WriteBytes(Path("polarity.bmp"), f.Build());
        CDib dib;
        ASSERT_TRUE(dib.Load(WPath("polarity.bmp")));
        ASSERT_EQ(polarity, CDib::Polarity());
    }
};
