// A layout image's raster: columns turned into rows from the bottom pixel up, the
// link to the raster, the clamps of the build (head width, maximum length) and a
// row that packs beyond the build's row buffer. Built once per family: the
// expected values of both builds are written out below.
#include "MonoFixtures.h"

#include "bitmap/CnvBmp.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

#include <array>
#include <cstring>

namespace {

using namespace cnvtest;

struct BuildExpectations {
    std::u16string_view code;
    int32_t headWidth;
    int32_t maxLength;
    Bytes rowWithTwoDots; // a full-width row whose dots 0 and 1 are set, packed
    Bytes emptyRow;       // a full-width row of no dots, packed
};

const BuildExpectations kBuilds[] = {
    // 576 dots: 72 bytes a row.
    {u"4537", 576, 23976, {0x01, 0xC0, 0x00, 0xBB, 0x00}, {0xB9, 0x00}},
    // 1728 dots: 216 bytes a row.
    {u"4336", 1728, 23622, {0x01, 0xC0, 0x00, 0x80, 0x00, 0xAC, 0x00}, {0x80, 0x00, 0xAA, 0x00}},
};

const BuildExpectations& ThisBuild()
{
    for (const BuildExpectations& b : kBuilds)
        if (b.code == ActiveProfile().codeString) return b;
    ADD_FAILURE() << "no expectations for this build";
    return kBuilds[0];
}

// Each build's test program names the suite after itself, so that CTest sees the
// cases of both apart.
#ifndef IMAGE_ITEM_SUITE
#define IMAGE_ITEM_SUITE ImageItemTest
#endif

class IMAGE_ITEM_SUITE : public ConverterBitmapTest {
protected:
    // Writes `lead` bytes of 0x11, converts the image there and returns the file.
    Bytes Convert(const MonoImage& image, const ClipRect& clip, int32_t index, size_t lead = 200,
                  int expectedResult = 1)
    {
        CTq3File file(WideFile("out.tq3"), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        const Bytes filler(lead, 0x11);
        file.Write(filler.data(), static_cast<uint32_t>(filler.size()));
        EXPECT_EQ(expectedResult, CCnvBmp().ConvertImageItem(image, clip, file, index, links_));
        file.Close();
        return ReadBytes(File("out.tq3"));
    }

    std::array<uint32_t, 255> links_{};
};

TEST_F(IMAGE_ITEM_SUITE, ColumnsBecomeRowsReadFromTheBottomUp)
{
    // 40 x 20: column x holds one black pixel, at the row x % 20 counted from the
    // bottom, and column 0 is black all the way up.
    std::vector<std::string> rows(20, std::string(40, '.'));
    for (int x = 0; x < 40; ++x) rows[static_cast<size_t>(19 - x % 20)][static_cast<size_t>(x)] = 'X';
    for (auto& row : rows) row[0] = 'X';
    SetPolarity(1);
    links_[3] = 130;
    const Bytes out = Convert(MakeMono(rows), {0, 19, 39, 0}, 3);

    ASSERT_GT(out.size(), 200u);
    EXPECT_EQ(Bytes({0xC8, 0x00, 0x00, 0x00}), Bytes(out.begin() + 130, out.begin() + 134)); // 200
    EXPECT_EQ(Bytes(130, 0x11), Bytes(out.begin(), out.begin() + 130));
    EXPECT_EQ(Bytes(66, 0x11), Bytes(out.begin() + 134, out.begin() + 200));

    // Row 0 FF FF F0 00 (dots 0..19), row 1 40 00 00 00 (dot 1).
    const Bytes packed(out.begin() + 200, out.end());
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0x01, 0xF0, 0x00, 0x01, 0x40, 0x00, 0xFF, 0x00}),
              Bytes(packed.begin(), packed.begin() + 10));
    Bytes raster(40 * 4, 0);
    for (int i = 0; i < 40; ++i) {
        const int j = i % 20;
        raster[static_cast<size_t>(i * 4 + j / 8)] |= static_cast<uint8_t>(0x80 >> (j % 8));
    }
    raster[0] = 0xFF;
    raster[1] = 0xFF;
    raster[2] = 0xF0;
    EXPECT_EQ(raster, UnpackRows(packed));
}

TEST_F(IMAGE_ITEM_SUITE, ClearBitsPrintWhenColourZeroIsBlack)
{
    // Memory row 0 "X.X", memory row 1 "..X" (set bits), as a 1-bit file with a black
    // colour 0 loads: the clear bits are the printed dots.
    SetPolarity(0);
    const Bytes out = Convert(MakeMono({"..X", "X.X"}), {0, 1, 2, 0}, 255, 0);
    EXPECT_EQ(Bytes({0x01, 0x40, 0x00, 0x01, 0xC0, 0x00, 0xFF, 0x00}), out);
}

TEST_F(IMAGE_ITEM_SUITE, RasterIsClampedToTheBuildsHeadAndLength)
{
    const BuildExpectations& b = ThisBuild();
    // A 2 x 2 black image in a clip rectangle far larger than any label.
    SetPolarity(1);
    const Bytes out = Convert(MakeMono({"XX", "XX"}), {0, 4999, 49999, 0}, 255, 0);
    Bytes expected;
    for (int32_t i = 0; i < b.maxLength; ++i) {
        const Bytes& row = i < 2 ? b.rowWithTwoDots : b.emptyRow;
        expected.insert(expected.end(), row.begin(), row.end());
    }
    EXPECT_EQ(expected.size(), out.size());
    EXPECT_TRUE(expected == out);
    EXPECT_EQ(static_cast<size_t>(b.headWidth / 8) * static_cast<size_t>(b.maxLength), UnpackRows(out).size());
}

TEST_F(IMAGE_ITEM_SUITE, RowBeyondTheRowBufferIsPackedWhole)
{
    // One column as high as the head whose bytes, from the bottom, are 01 02 02 03
    // 03 ...: every pair of bytes packs to three, more than the build's row buffer.
    const BuildExpectations& b = ThisBuild();
    const int32_t bytes = b.headWidth / 8;
    std::vector<std::string> rows(static_cast<size_t>(b.headWidth), ".");
    Bytes column;
    for (int32_t k = 0; k < bytes; ++k) column.push_back(static_cast<uint8_t>((k + 1) / 2 + 1));
    for (int32_t j = 0; j < b.headWidth; ++j)
        if ((column[static_cast<size_t>(j / 8)] >> (7 - j % 8)) & 1)
            rows[static_cast<size_t>(b.headWidth - 1 - j)] = "X";
    SetPolarity(1);
    const Bytes out = Convert(MakeMono(rows), {5, b.headWidth - 1, 5, 0}, 255, 0);

    Bytes expected;
    for (int32_t m = 0; m < bytes / 2; ++m)
        expected.insert(expected.end(), {0x01, static_cast<uint8_t>(m + 1), static_cast<uint8_t>(m + 2)});
    EXPECT_GT(expected.size(), static_cast<size_t>(ActiveProfile().rowBuffer));
    EXPECT_EQ(expected, out);
}

TEST_F(IMAGE_ITEM_SUITE, LinksAndEmptyRectangles)
{
    struct Case {
        const char* name;
        ClipRect clip;
        int32_t index;
        bool linked;
        Bytes raster;
    };
    const Case cases[] = {
        {"index 254, the last with a link", {0, 0, 0, 0}, 254, true, {0xFF, 0x00}},
        {"index 255 has none", {0, 0, 0, 0}, 255, false, {0xFF, 0x00}},
        {"negative index has none", {0, 0, 0, 0}, -1, false, {0xFF, 0x00}},
        {"last column before the first", {10, 0, 9, 0}, 0, true, {}},
        {"lowest row above the highest", {0, 0, 0, 1}, 0, true, {}},
        {"extreme values", {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        links_.fill(16);
        SetPolarity(0);
        const Bytes out = Convert(MakeMono({"X"}), c.clip, c.index, 40);
        Bytes expected(40, 0x11);
        if (c.linked) std::memcpy(expected.data() + 16, "\x28\x00\x00\x00", 4); // 40
        expected.insert(expected.end(), c.raster.begin(), c.raster.end());
        EXPECT_EQ(expected, out);
        EXPECT_EQ(0, ConverterLastError());
    }
}

} // namespace
