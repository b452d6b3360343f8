// The bitmap template body: the words and packed rows of a small picture in its
// different files, the 2560-dot limits of a large one, and the raster helpers; and
// the bitmap conversion through the conversion frame: the header names the database
// of a template section in the file's bytes, and a bitmap that cannot be loaded is
// last error 2.
#include "FrameFixture.h"
#include "MonoFixtures.h"

#include "BmpFile.h"
#include "PackageBytes.h"

#include "bitmap/CnvBmp.h"
#include "core/ConverterError.h"
#include "frame/ConversionFrame.h"
#include "writers/Tq3File.h"

#include "converter/api/ConverterExports.h"

#include <sys/stat.h>

namespace {

using namespace cnvtest;

// The picture "X.X.X.X.XX" / "XXXXX....." / ".........X" as a bitmap body: the words
// 0, 10, 0, 3 and three rows of two bytes, top row first.
const Bytes kPictureBody = {0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0xAA, 0xC0, // X.X.X.X.XX
                            0x01, 0xF8, 0x00,                                                 // XXXXX.....
                            0x01, 0x00, 0x40};                                                // .........X

BmpFile PictureOneBit(bool colourZeroBlack)
{
    BmpFile f;
    f.width = 10;
    f.height = 3;
    if (colourZeroBlack) {
        f.palette = {kBlack, kWhite};
        f.pixels = {0xFF, 0x80, 0, 0, 0x07, 0xC0, 0, 0, 0x55, 0x00, 0, 0};
    } else {
        f.palette = {kWhite, kBlack};
        f.pixels = {0x00, 0x40, 0, 0, 0xF8, 0x00, 0, 0, 0xAA, 0xC0, 0, 0};
    }
    return f;
}

BmpFile PictureTwentyFourBit()
{
    BmpFile f;
    f.width = 10;
    f.height = 3;
    f.bitCount = 24;
    const char* rows[3] = {".........X", "XXXXX.....", "X.X.X.X.XX"}; // bottom row first
    for (const char* row : rows) {
        for (const char* p = row; *p; ++p)
            for (int k = 0; k < 3; ++k) f.pixels.push_back(*p == 'X' ? 0x00 : 0xFF);
        f.pixels.push_back(0);
        f.pixels.push_back(0);
    }
    return f;
}

class CnvBmpTest : public ConverterBitmapTest {
protected:
    // Converts one file as the bitmap export's step does and returns the template.
    Bytes Convert(const BmpFile& source, int expectedResult = 1)
    {
        WriteBytes(File("in.bmp"), source.Build());
        CTq3File file(WideFile("out.tq3"), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        EXPECT_EQ(expectedResult, WriteBitmapTemplate(WideFile("in.bmp"), file));
        file.Close();
        return ReadBytes(File("out.tq3"));
    }
};

TEST_F(CnvBmpTest, PictureGivesTheSameBodyFromEveryFile)
{
    struct Case {
        const char* name;
        std::vector<BmpFile> loadedBefore;
        BmpFile file;
    };
    const Case cases[] = {
        {"1 bit, colour 0 black: clear bits print", {}, PictureOneBit(true)},
        {"1 bit, colour 0 white: set bits print", {}, PictureOneBit(false)},
        {"24 bits", {}, PictureTwentyFourBit()},
        {"24 bits after a 1-bit file with colour 0 black", {PictureOneBit(true)}, PictureTwentyFourBit()},
        {"1 bit, colour 0 white, after a 1-bit file with colour 0 black", {PictureOneBit(true)}, PictureOneBit(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const BmpFile& before : c.loadedBefore) Convert(before);
        EXPECT_EQ(Concat({BlankTq3Header(), kPictureBody}), Convert(c.file));
        EXPECT_EQ(0, ConverterLastError());
    }
}

TEST_F(CnvBmpTest, LargePictureKeepsItsLeftColumnsAndBottomRows)
{
    // 3000 x 3000, 1 bit, colour 0 white: 376 bytes a row, bottom row first.
    BmpFile f;
    f.width = 3000;
    f.height = 3000;
    f.palette = {kWhite, kBlack};
    f.pixels.assign(376 * 3000, 0);
    auto fileRow = [&](int y) { return f.pixels.begin() + (2999 - y) * 376; };
    std::fill(fileRow(439), fileRow(439) + 376, 0xFF); // the last row cut off above
    fileRow(440)[0] = 0x80;                            // x 0 of the first row kept
    fileRow(440)[319] = 0x01;                          // x 2559, the last column kept
    fileRow(440)[320] = 0x80;                          // x 2560, cut off
    fileRow(2999)[0] = 0x40;                           // x 1 of the bottom row

    const Bytes tq3 = Convert(f);
    ASSERT_GT(tq3.size(), 136u);
    EXPECT_EQ(BlankTq3Header(), Bytes(tq3.begin(), tq3.begin() + 128));
    EXPECT_EQ(Bytes({0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0A}), Bytes(tq3.begin() + 128, tq3.begin() + 136));

    Bytes raster(2560 * 320, 0);
    raster[0] = 0x80;
    raster[319] = 0x01;
    raster[2559 * 320] = 0x40;
    EXPECT_EQ(raster, UnpackRows(Bytes(tq3.begin() + 136, tq3.end())));
}

TEST_F(CnvBmpTest, TinyFileDeclaringAHugePictureGivesItsLeftColumnsAndBottomRows)
{
    // 100000000 x 100000000, run-length: 255 black pixels in the bottom row, then 4
    // at x 10 of row 201 from the bottom. Only the part the template keeps is drawn.
    BmpFile f;
    f.width = 100000000;
    f.height = 100000000;
    f.bitCount = 8;
    f.compression = 1;
    f.colorsUsed = 2;
    f.palette = {kWhite, kBlack};
    f.pixels = {0xFF, 0x01, 0x00, 0x00, 0x00, 0x02, 0x0A, 0xC8, 0x04, 0x01, 0x00, 0x01};

    const Bytes tq3 = Convert(f);
    ASSERT_GT(tq3.size(), 136u);
    EXPECT_EQ(Bytes({0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0A}), Bytes(tq3.begin() + 128, tq3.begin() + 136));
    Bytes raster(2560 * 320, 0);
    std::fill(raster.begin() + 2559 * 320, raster.begin() + 2559 * 320 + 31, 0xFF);
    raster[2559 * 320 + 31] = 0xFE;
    raster[2358 * 320 + 1] = 0x3C;
    EXPECT_EQ(raster, UnpackRows(Bytes(tq3.begin() + 136, tq3.end())));
}

TEST_F(CnvBmpTest, UnloadableFileRaisesFileNotFound)
{
    WriteBytes(File("in.bmp"), {'B', 'M', 0, 0});
    CTq3File file(WideFile("out.tq3"), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
    try {
        WriteBitmapTemplate(WideFile("in.bmp"), file);
        ADD_FAILURE() << "no exception";
    } catch (const FileError& e) {
        EXPECT_EQ(FileError::fileNotFound, e.GetCause());
        EXPECT_EQ(WideFile("in.bmp"), e.GetPath());
    }
    file.Close();
    EXPECT_TRUE(ReadBytes(File("out.tq3")).empty());
}

TEST_F(CnvBmpTest, CopyRowsTakesColumnsFromAnyStart)
{
    // 12 x 2: memory row 0 "XXXX....XXXX", memory row 1 "....XXXX....".
    const MonoImage image = MakeMono({"....XXXX....", "XXXX....XXXX"});
    struct Case {
        int polarity;
        int32_t startColumn;
        int32_t startMemoryRow;
        int32_t dots;
        Bytes raster; // two rows of two bytes: memory rows start and start - 1
    };
    const Case cases[] = {
        {1, 0, 1, 12, {0x0F, 0x00, 0xF0, 0xF0}},
        {0, 0, 1, 12, {0xF0, 0xF0, 0x0F, 0x00}},
        {1, 3, 1, 12, {0x78, 0x00, 0x87, 0x80}}, // only 9 columns from 3: dots 9..11 stay clear
        {0, 3, 1, 12, {0x87, 0x80, 0x78, 0x00}},
        {1, 0, 1, 6, {0x0C, 0x00, 0xF0, 0x00}},
        {0, 8, 1, 16, {0xF0, 0x00, 0x00, 0x00}},
        {0, 0, 2, 12, {0x00, 0x00, 0xF0, 0xF0}}, // memory row 2 is beyond the image: clear
        {1, 0, 0, 12, {0xF0, 0xF0, 0x00, 0x00}}, // and so is memory row -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "polarity " << c.polarity << ", from " << c.startColumn << ", row "
                                          << c.startMemoryRow << ", " << c.dots << " dots");
        SetPolarity(c.polarity);
        Bytes raster(4, 0);
        CCnvBmp::CopyRows(image, c.startColumn, c.startMemoryRow, raster.data(), 2, 2, c.dots);
        EXPECT_EQ(c.raster, raster);
    }
}

TEST_F(CnvBmpTest, ClearBufferClearsWordsAndOneHalfWord)
{
    struct Case {
        uint32_t size;
        size_t cleared;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 6}, {7, 6}, {8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes buffer(10, 0xAA);
        CCnvBmp::ClearBuffer(buffer.data(), c.size);
        Bytes expected(10, 0xAA);
        std::fill(expected.begin(), expected.begin() + static_cast<long>(c.cleared), 0);
        EXPECT_EQ(expected, buffer);
    }
}

// --- through the conversion frame -------------------------------------------------

using FrameTest = FrameFixture;

TEST_F(FrameTest, BitmapHeaderNamesTheDatabaseOfATemplateSectionInItsBytes)
{
    // The bitmap read as a profile: a section after the pixels, or among them.
    const Bytes section = Ascii("\r\n[Template]\r\nDatabaseFile=stock.csv\r\n");
    BmpFile bmp;
    bmp.width = 16;
    bmp.height = 16;
    bmp.bitCount = 24;
    bmp.pixels = Bytes(16 * 48, 0x7F);
    const Bytes after = Concat({bmp.Build(), section});
    std::copy(section.begin(), section.end(), bmp.pixels.begin() + 10);
    for (const Bytes& file : {after, bmp.Build()}) {
        WriteBytes(File("in.bmp"), file);
        ASSERT_EQ(1, ConvertBmpToTq3(WideFile("in.bmp"), WideFile("out.tq3")));
        const Bytes tq3 = ReadBytes(File("out.tq3"));
        Bytes name(16, 0);
        const std::string stock = "stock";
        std::copy(stock.begin(), stock.end(), name.begin());
        EXPECT_EQ(Hex(name), Hex(SliceExact(tq3, 48, 16)));
    }
}

TEST_F(FrameTest, BitmapThatCannotBeLoadedIsLastErrorTwo)
{
    const std::string text = "not a bitmap at all, only text";
    WriteBytes(File("text.bmp"), Bytes(text.begin(), text.end()));
    BmpFile crafted;
    crafted.width = 8;
    crafted.height = 1;
    crafted.palette = {kWhite, kBlack};
    crafted.pixels = {0, 0, 0, 0};
    crafted.offBits = 0xFFFFFF00;
    WriteBytes(File("crafted.bmp"), crafted.Build());
    ASSERT_EQ(0, ::mkdir(File("folder.bmp").c_str(), 0700));

    for (const char* name : {"missing.bmp", "text.bmp", "crafted.bmp", "folder.bmp"}) {
        SCOPED_TRACE(name);
        ::unlink(File("out.tq3").c_str());
        EXPECT_EQ(0, ConvertBmpToTq3(WideFile(name), WideFile("out.tq3")));
        EXPECT_EQ(2, ConverterLastError());
        // The template file was created before the bitmap was loaded, and holds nothing.
        struct stat st {};
        ASSERT_EQ(0, ::stat(File("out.tq3").c_str(), &st));
        EXPECT_EQ(0, st.st_size);
    }
}

} // namespace
