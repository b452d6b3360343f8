// Fixtures of the converter unit tests: 1-bit images drawn from text, and a
// fixture that starts and ends each test with the converter's state as after loading.
#pragma once

#include "BitmapTestSupport.h"

#include "core/ConverterState.h"
#include "bitmap/Dib.h"

#include <string>
#include <vector>

// A 1-bit image from rows of 'X' (set bit) and '.', top row first.
inline MonoImage MakeMono(const std::vector<std::string>& rows)
{
    MonoImage m;
    m.height = static_cast<int32_t>(rows.size());
    m.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    m.stride = static_cast<uint32_t>((m.width + 31) / 32 * 4);
    m.bits = cnvtest::MonoBits(rows);
    return m;
}

class ConverterBitmapTest : public BitmapTempTest {
protected:
    void SetUp() override
    {
        BitmapTempTest::SetUp();
        ResetConverterState();
    }
    void TearDown() override { ResetConverterState(); }

    // Makes `polarity` the current one the only way there is: by loading a 1-bit
    // file whose colour 0 is black (0) or white (1).
    void SetPolarity(int polarity)
    {
        cnvtest::BmpFile f;
        f.width = 1;
        f.height = 1;
        f.palette = polarity ? std::vector<cnvtest::Bgr>{cnvtest::kWhite, cnvtest::kBlack}
                             : std::vector<cnvtest::Bgr>{cnvtest::kBlack, cnvtest::kWhite};
        f.pixels = {0, 0, 0, 0};
        cnvtest::WriteBytes(File("polarity.bmp"), f.Build());
        CDib dib;
        ASSERT_TRUE(dib.Load(WideFile("polarity.bmp")));
        ASSERT_EQ(polarity, CDib::Polarity());
    }
};
