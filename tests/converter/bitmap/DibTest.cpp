// CDib: loading from files, the process-wide polarity each load sets, and the
// turned copy.
#include "MonoFixtures.h"
#include "core/ConverterState.h"

#include <algorithm>
#include <random>
#include <sys/stat.h>

namespace {

using namespace cnvtest;

// Each case writes its bitmap under the given name in the test folder and loads it through the
// wide path this returns, the form CDib::Load takes.
class DibTest : public ConverterBitmapTest {
protected:
    std::u16string Write(const std::string& name, const BmpFile& f)
    {
        WriteBytes(File(name), f.Build());
        return WideFile(name);
    }
};

// A 3 x 2 one-bit picture, each row padded to four bytes and stored bottom row first: the bottom
// row 0xA0 has colour 1 at x 0 and x 2, and the top row 0x20 has it at x 2 only.
BmpFile OneBit(Bgr colour0, Bgr colour1)
{
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.palette = {colour0, colour1};
    f.pixels = {0xA0, 0, 0, 0, 0x20, 0, 0, 0};
    return f;
}

// A single black 24-bit pixel plus one pad byte, which rounds the row to four bytes.
BmpFile TwentyFourBit()
{
    BmpFile f;
    f.width = 1;
    f.height = 1;
    f.bitCount = 24;
    f.pixels = {0, 0, 0, 0};
    return f;
}

// In these steps a load gives polarity 0 only when colour 0 is exactly black, even when colour 1
// is black too. A colour 0 one step off black, red, or a 24-bit file gives 1. Each load replaces
// the value the previous load left.
TEST_F(DibTest, EveryLoadSetsThePolarityOfItsImage)
{
    struct Step {
        const char* name;
        BmpFile file;
        int polarity;
    };
    const Step steps[] = {
        {"1 bit, colour 0 black", OneBit(kBlack, kWhite), 0},
        {"24 bits after it", TwentyFourBit(), 1},
        {"1 bit, colour 0 black again", OneBit(kBlack, kWhite), 0},
        {"1 bit, colour 0 dark blue", OneBit({0x01, 0, 0}, kBlack), 1},
        {"1 bit, colour 0 black, colour 1 black too", OneBit(kBlack, kBlack), 0},
        {"1 bit, colour 0 red", OneBit({0, 0, 0x80}, kWhite), 1},
    };
    // The fixture's SetUp resets the converter state, so no load has set the polarity yet.
    EXPECT_EQ(0, CDib::Polarity());
    // One object serves every load, while Polarity is read through the class: the value is shared,
    // not kept per image.
    CDib dib;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(dib.Load(Write("in.bmp", s.file)));
        EXPECT_EQ(s.polarity, CDib::Polarity());
        EXPECT_EQ(BmpStatus::Ok, dib.LastStatus());
    }
    // Resetting the converter state is what puts the polarity back to 0.
    ResetConverterState();
    EXPECT_EQ(0, CDib::Polarity());
}

TEST_F(DibTest, FilesThatAreNoLoadableBitmapFailAndKeepThePolarity)
{
    const std::string text = "[Template]\r\nPrinterID=4537\r\n";
    WriteBytes(File("text.bmp"), Bytes(text.begin(), text.end()));
    // Dropping the last pixel byte leaves the headers whole but the pixel data one byte short,
    // which the load reports as TruncatedBits.
    Bytes truncated = OneBit(kWhite, kBlack).Build();
    truncated.pop_back();
    WriteBytes(File("short.bmp"), truncated);
    // A folder named like a bitmap cannot be read as a file, and is reported the same way as a
    // missing one.
    ASSERT_EQ(0, ::mkdir(File("folder.bmp").c_str(), 0700));

    struct Case {
        const char* name;
        std::string file;
        BmpStatus status;
    };
    const Case cases[] = {
        {"missing", "none.bmp", BmpStatus::Unreadable},
        {"a folder", "folder.bmp", BmpStatus::Unreadable},
        {"text", "text.bmp", BmpStatus::NotBitmap},
        {"pixel data cut short", "short.bmp", BmpStatus::TruncatedBits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDib dib;
        // A good load first gives the object an image, so the checks below show that a failed load
        // empties it rather than keeping the earlier picture.
        ASSERT_TRUE(dib.Load(Write("good.bmp", OneBit(kBlack, kWhite))));
        ASSERT_EQ(0, CDib::Polarity());
        EXPECT_FALSE(dib.Load(WideFile(c.file)));
        EXPECT_EQ(c.status, dib.LastStatus());
        EXPECT_EQ(0, dib.Width());
        EXPECT_TRUE(dib.Image().bits.empty());
        EXPECT_EQ(0, CDib::Polarity());
    }
}

TEST_F(DibTest, TurnedCopyOfASmallPicture)
{
    CDib dib;
    BmpFile f = TwentyFourBit();
    // Top row "XX.", bottom row "..X" (black X).
    f.width = 3;
    f.height = 2;
    f.pixels = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    ASSERT_TRUE(dib.Load(Write("in.bmp", f)));
    // No turned copy exists until MakeRotated builds one.
    EXPECT_EQ(nullptr, dib.Rotated());
    const MonoImage& turned = dib.MakeRotated();
    // MakeRotated returns the copy the object keeps, and Rotated then points at that same copy.
    EXPECT_EQ(&turned, dib.Rotated());
    EXPECT_EQ(2, turned.width);
    EXPECT_EQ(3, turned.height);
    // Rows are padded to 32-bit words, so the two dots of each turned row take four bytes.
    EXPECT_EQ(4u, turned.stride);
    // Top to bottom ".X", "X.", "X.": stored bottom row first.
    EXPECT_EQ(Bytes({0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x40, 0, 0, 0}), turned.bits);
    // The loaded image itself is unchanged.
    EXPECT_EQ(Bytes({0x20, 0, 0, 0, 0xC0, 0, 0, 0}), dib.Image().bits);
}

TEST_F(DibTest, TurnedCopyMovesEveryPixel)
{
    // Pixel (i, W - 1 - j) of the copy is pixel (j, i) of the image, for sizes on
    // and off the byte and word boundaries.
    std::mt19937 random(7);
    // The sizes fall off the byte and word boundaries (37 x 45), exactly on a word (32 x 8), and
    // down to a single column (1 x 70) or a single row (65 x 1).
    for (const auto& [w, h] : {std::pair{37, 45}, std::pair{32, 8}, std::pair{1, 70}, std::pair{65, 1}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
        for (auto& row : rows)
            for (auto& c : row) c = random() % 2 ? 'X' : '.';
        const MonoImage image = MakeMono(rows);
        MonoImage turned;
        turned.width = h;
        turned.height = w;
        // The turned width h is rounded up to whole 32-bit words: for h = 45 that is (45 + 31) /
        // 32 * 4 = 8 bytes a row.
        turned.stride = static_cast<uint32_t>((h + 31) / 32 * 4);
        // Starting from 0xFF makes any byte Transpose leaves unwritten differ from the expected
        // bits.
        turned.bits.assign(static_cast<size_t>(turned.stride) * static_cast<size_t>(w), 0xFF);
        CDib::Transpose(w, h, image.bits.data(), turned.bits.data());
        const MonoImage expected = [&] {
            std::vector<std::string> t(static_cast<size_t>(w), std::string(static_cast<size_t>(h), '.'));
            // The expected copy is built directly from the stated mapping, on the text rows
            // counted from the top.
            for (int j = 0; j < w; ++j)
                for (int i = 0; i < h; ++i)
                    t[static_cast<size_t>(w - 1 - j)][static_cast<size_t>(i)] =
                        rows[static_cast<size_t>(i)][static_cast<size_t>(j)];
            return MakeMono(t);
        }();
        EXPECT_EQ(expected.bits, turned.bits);
    }
}

// Bitmaps larger than the reader's window are read a piece at a time; what a load
// keeps is what decoding all of the file's bytes gives, wherever the rows, the
// pixel data's start and the pieces' ends fall.
TEST_F(DibTest, ALargeFileLoadsAsItsBytesDecode)
{
    std::mt19937 random(11);
    const auto pixels = [&](size_t count) {
        Bytes out(count);
        for (auto& b : out) b = static_cast<uint8_t>(random());
        return out;
    };
    // Rows are rounded up to four bytes: width 1001 at 24 bits is 3003 bytes, stored as 3004. A
    // negative height marks a top-down file, so the pixel count uses its magnitude.
    const auto file = [&](int32_t width, int32_t height, uint16_t bits) {
        BmpFile f;
        f.width = width;
        f.height = height;
        f.bitCount = bits;
        if (bits == 1) f.palette = {kBlack, kWhite};
        const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
        f.pixels = pixels(stride * static_cast<size_t>(height < 0 ? -height : height));
        return f;
    };
    struct Case {
        const char* name;
        BmpFile file;
        BmpRegion keep;
        size_t gap; // bytes between the headers and the pixel data
    };
    const Case cases[] = {
        {"24 bits, rows across the pieces' ends", file(1001, 700, 24), kWholeBmp, 0},
        {"24 bits, top-down", file(1001, -700, 24), kWholeBmp, 0},
        {"1 bit, part kept", file(4000, 2500, 1), BmpRegion{100, 300}, 0},
        {"16 bits", file(777, 900, 16), kWholeBmp, 0},
        {"pixel data far beyond the headers", file(640, 400, 24), kWholeBmp, 1536 * 1024},
        {"a row wider than a piece", file(400000, 3, 24), BmpRegion{2000, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.file.Build();
        if (c.gap > 0) {
            // The pixels are the last bytes Build writes, so their start is the file size minus
            // the pixel count.
            const size_t at = bytes.size() - c.file.pixels.size();
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), c.gap, 0x5A);
            // The pixel-data offset is the double word at byte 10 of the file header. It is
            // rewritten so that it points past the inserted gap.
            const Bytes offset = Dword(static_cast<uint32_t>(at + c.gap));
            std::copy(offset.begin(), offset.end(), bytes.begin() + 10);
        }
        WriteBytes(File("large.bmp"), bytes);
        DecodedBmp expected;
        // DecodeBmp works on the whole buffer at once, and serves as the reference for the
        // piecewise load.
        ASSERT_EQ(BmpStatus::Ok, DecodeBmp(bytes, expected, c.keep));
        CDib dib;
        ASSERT_TRUE(dib.Load(WideFile("large.bmp"), c.keep));
        EXPECT_EQ(expected.image.width, dib.Width());
        EXPECT_EQ(expected.image.height, dib.Height());
        // The images are compared with == inside EXPECT_TRUE, so a mismatch does not print the
        // large buffers.
        EXPECT_TRUE(expected.image.bits == dib.Image().bits);
        EXPECT_EQ(expected.polarity, CDib::Polarity());
    }
}

// The profile text a bitmap may carry after its pixels is found in the bytes the
// load read, however they were cut into pieces.
TEST_F(DibTest, ALargeFileFeedsEveryByteToTheScan)
{
    BmpFile f;
    f.width = 1001;
    f.height = 700;
    f.bitCount = 24;
    // 3004 is the padded row of 1001 pixels at 24 bits.
    f.pixels.assign(3004u * 700u, 0x41);
    Bytes bytes = f.Build();
    const std::string profile = "\r\n[Template]\r\nDatabaseFile=items.csv\r\n";
    bytes.insert(bytes.end(), profile.begin(), profile.end());
    WriteBytes(File("tagged.bmp"), bytes);

    CDib dib;
    platform::OneProfileStringScan scan(u"Template", u"DatabaseFile");
    bool fedWhole = false;
    // The load passes the bytes it reads to the scan, and sets fedWhole when every byte of the
    // file went through it.
    ASSERT_TRUE(dib.Load(WideFile("tagged.bmp"), kWholeBmp, &scan, &fedWhole));
    EXPECT_TRUE(fedWhole);
    std::u16string name;
    // The scan found the key in the Template section, so the default is not what is returned.
    ASSERT_TRUE(scan.Answer(u"", name));
    EXPECT_EQ(u"items.csv", name);
}

} // namespace
