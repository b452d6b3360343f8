// The parts of the barcode records that differ between builds: the width code of
// 1D and 2D barcodes, the two 2D size codes and the dots of the bar and symbol
// heights. This file is built against a 203 dpi, a 200 dpi and a 300 dpi profile;
// each row gives the value of both map forms.
#include "BarcodeTestSupport.h"

#include "barcodes/CnvLyf2dBc.h"
#include "barcodes/CnvLyfBc.h"
#include "profiles/BuildProfile.h"

#include <string>

namespace {

using namespace bctest;

bool Is300Dpi() { return ActiveProfile().resolution == 300; }

class CodeMapsTest : public BarcodeFixture {
protected:
    Words Record1d(const std::string& keys)
    {
        CLyfFile layout = Open(Layout1d(keys));
        return Written([&](CTq3File& file) { CCnvLyfBc().WriteBarcode(layout, file, 0); });
    }
    Words Record2d(const std::string& keys)
    {
        CLyfFile layout = Open(Layout2d(keys));
        return Written([&](CTq3File& file) { CCnvLyf2dBc().WriteBarcode(layout, file, 0); });
    }
};

struct MapCase {
    int value;
    uint16_t low;  // 200 and 203 dpi builds
    uint16_t high; // 300 dpi builds
};

TEST_F(CodeMapsTest, WidthCodeOf1dBarcodes)
{
    for (const MapCase& c : {MapCase{6, 2, 2}, MapCase{8, 2, 3}, MapCase{12, 3, 4}, MapCase{16, 4, 6}, MapCase{0, 2, 3},
                             MapCase{-1, 2, 3}}) {
        SCOPED_TRACE(c.value);
        const Words record = Record1d("Rect=0,0,10,10\nData=1\nWidth=" + std::to_string(c.value) + "\n");
        ASSERT_EQ(7u, record.size());
        EXPECT_EQ(Is300Dpi() ? c.high : c.low, (record[1] >> 5) & 0xF);
    }
}

TEST_F(CodeMapsTest, WidthCodeOfTheProtocol16Block)
{
    for (const MapCase& c :
         {MapCase{6, 2, 2}, MapCase{8, 2, 3}, MapCase{12, 3, 4}, MapCase{16, 4, 6}, MapCase{0, 2, 3}}) {
        SCOPED_TRACE(c.value);
        const Words record =
            Record2d("Rect=0,0,10,10\nProtocol=16\nModel=0\nData=1\nWidth=" + std::to_string(c.value) + "\n");
        ASSERT_EQ(18u, record.size());
        const uint16_t w = Is300Dpi() ? c.high : c.low;
        EXPECT_EQ(w, record[2]);
        EXPECT_EQ(w * 33, record[4]); // split(W x 33): the low byte
    }
}

TEST_F(CodeMapsTest, SizeCodesOf2dBarcodes)
{
    // Protocols 11, 12 and 17 share one map; protocol 10 has its own.
    for (const MapCase& c : {MapCase{8, 2, 3}, MapCase{12, 3, 5}, MapCase{16, 4, 6}, MapCase{20, 5, 8},
                             MapCase{24, 7, 10}, MapCase{6, 3, 3}, MapCase{0, 3, 3}}) {
        SCOPED_TRACE(c.value);
        const std::string size = "\nData=1\nSize=" + std::to_string(c.value) + "\n";
        for (const char* protocol : {"Protocol=11", "Protocol=12", "Protocol=17"}) {
            const Words record = Record2d(protocol + size);
            ASSERT_GE(record.size(), 3u) << protocol;
            EXPECT_EQ(Is300Dpi() ? c.high : c.low, record[2]) << protocol;
        }
    }
    for (const MapCase& c : {MapCase{6, 2, 2}, MapCase{8, 2, 3}, MapCase{12, 3, 5}, MapCase{16, 4, 6},
                             MapCase{20, 3, 3}, MapCase{0, 3, 3}}) {
        SCOPED_TRACE(c.value);
        const Words record = Record2d("Protocol=10\nData=1\nSize=" + std::to_string(c.value) + "\n");
        ASSERT_GE(record.size(), 3u);
        EXPECT_EQ(Is300Dpi() ? c.high : c.low, record[2]);
    }
}

TEST_F(CodeMapsTest, HeightsAreInTheBuildsDots)
{
    // One inch at 1/100 inch per unit: R dots.
    const uint16_t r = static_cast<uint16_t>(ActiveProfile().resolution);
    CLyfFile layout = Open(
        "[Template]\nUnit=100\nBarcodeNum=1\n2DBarcodeNum=1\n[Barcode1]\nRect=0,0,50,100\nData=1\n"
        "[2DBarcode1]\nRect=0,0,100,50\nRotate=90\nProtocol=16\nModel=0\nData=1\n");
    const Words bar = Written([&](CTq3File& file) { CCnvLyfBc().WriteBarcode(layout, file, 0); });
    ASSERT_EQ(7u, bar.size());
    EXPECT_EQ(r, bar[3]);
    const Words symbol = Written([&](CTq3File& file) { CCnvLyf2dBc().WriteBarcode(layout, file, 0); });
    ASSERT_EQ(18u, symbol.size());
    EXPECT_EQ(r & 0xFF, symbol[14]);
    EXPECT_EQ(r >> 8, symbol[15]);
}

} // namespace
