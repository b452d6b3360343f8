// Helpers of the layout body tests beyond the shared ones: readable failures for
// the converter's value types, papers put into the paper table, a fake of the
// object converters that writes marker words the tests can find, and a fixture
// with layouts written as text in a folder of its own.
#pragma once

#include "BmpFile.h"
#include "Bytes.h"
#include "Files.h"
#include "LayoutFiles.h"
#include "PaperRecords.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "Utf16.h"

#include "layout/CnvLyfSplFmt.h"
#include "core/ConverterState.h"
#include "layout/LayoutCounts.h"
#include "layout/ILayoutObjects.h"
#include "layout/reader/LayoutPaper.h"
#include "layout/reader/LayoutState.h"
#include "layout/reader/LyfFile.h"
#include "core/MyIniFile.h"
#include "layout/reader/PaperTbl.h"
#include "writers/Tq3File.h"

#include "platform/text/IniFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable failures for the converter's value types (found by argument lookup).
inline void PrintTo(const LyfRect& r, std::ostream* os)
{
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

inline void PrintTo(const LayoutCounts& c, std::ostream* os)
{
    *os << "{texts " << c.texts << ", barcodes " << c.barcodes << ", 2D " << c.barcodes2d << ", images " << c.images
        << "}";
}

inline void PrintTo(const ObjectGeometry& g, std::ostream* os)
{
    *os << "{x " << g.x << ", width " << g.width << ", height " << g.height << ", y " << g.y << "}";
}

namespace lyfbody {

using namespace cnvtest;

// Puts papers into the process-wide paper table, as a model data file would.
inline void LoadPapers(std::initializer_list<Paper> papers)
{
    CPaperTbl::ClearTable();
    CPaperTbl::AddRecords(FileRecords(papers, 0x5A), papers.size());
}

// The object converters as marker words: a head writes 0xA1nn (texts), 0xA2nn
// (barcodes), 0xA3nn (2D barcodes) and the index; an image head the word 0xA400.
// The records write 0xB1nn/0xB2nn/0xB3nn and the index, then the padding asked for.
// The images section writes, per image link, two 0 words, the raster position into
// the link and two bytes CC CC.
class FakeObjects : public ILayoutObjects {
public:
    void WriteTextHead(CLyfFile&, CTq3File& file, int32_t index) override { Mark(file, 0xA100, index); }
    void WriteBarcodeHead(CLyfFile&, CTq3File& file, int32_t index) override { Mark(file, 0xA200, index); }
    void Write2dBarcodeHead(CLyfFile&, CTq3File& file, int32_t index) override { Mark(file, 0xA300, index); }
    void WriteImageHead(CTq3File& file) override { file.WriteWordValue(0xA400); }

    void WriteTextRecords(CLyfFile&, CTq3File& file, int32_t index, uint64_t sectionStart) override
    {
        sectionStarts.push_back(sectionStart);
        Mark(file, 0xB100, index);
        if (static_cast<size_t>(index) < textPadding.size()) Pad(file, textPadding[static_cast<size_t>(index)]);
    }
    void WriteBarcodeRecords(CLyfFile&, CTq3File& file, int32_t index) override { Mark(file, 0xB200, index); }
    void Write2dBarcodeRecords(CLyfFile&, CTq3File& file, int32_t index) override { Mark(file, 0xB300, index); }

    bool HasNumField(const std::u16string& text) override
    {
        numTexts.push_back(text);
        return text.find(u"{{Num,") != std::u16string::npos;
    }

    void WriteImagesSection(CLyfFile&, CTq3File& file) override
    {
        ++imageSections;
        for (const uint32_t link : CLayoutState::ImageLinks()) {
            file.WriteWordValue(0);
            file.WriteWordValue(0);
            const uint64_t raster = file.GetPosition();
            file.Seek(link, ConverterFile::begin);
            file.WriteDwordValue(static_cast<uint32_t>(raster));
            file.Seek(static_cast<int64_t>(raster), ConverterFile::begin);
            const uint8_t bytes[2] = {0xCC, 0xCC};
            file.Write(bytes, 2);
        }
    }

    std::vector<uint32_t> textPadding;    // extra record bytes per text index
    std::vector<uint64_t> sectionStarts;  // what the text records were told
    std::vector<std::u16string> numTexts; // what HasNumField was asked
    int imageSections = 0;

private:
    static void Mark(CTq3File& file, uint16_t tag, int32_t index)
    {
        file.WriteWordValue(tag);
        file.WriteWordValue(static_cast<uint16_t>(index));
    }
    static void Pad(CTq3File& file, uint32_t count)
    {
        const std::vector<uint8_t> bytes(count, 0xEE);
        if (count > 0) file.Write(bytes.data(), count);
    }
};

// A fresh converter state, layouts written into a private folder, and a template
// file to write into.
class LayoutTest : public TempFolderTest {
protected:
    LayoutTest() : TempFolderTest("lyfbody-") {}
    void SetUp() override
    {
        ResetConverterState();
        TempFolderTest::SetUp();
    }
    void TearDown() override { ResetConverterState(); }

    // Writes `text` as the layout `name` and opens a reader on it.
    CLyfFile Open(const std::string& text, const std::string& name = "label.lyf")
    {
        return OpenWrittenLayout(File(name), Ascii(text));
    }

    // A new template file in the folder, positioned after a written header.
    std::unique_ptr<CTq3File> CreateOutput(const std::string& name = "out.tq3")
    {
        auto file =
            std::make_unique<CTq3File>(WideFile(name), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        file->WriteHeader();
        return file;
    }

    // Closes `file` and reads it back whole.
    Bytes Finish(std::unique_ptr<CTq3File>& file, const std::string& name = "out.tq3")
    {
        file->Close();
        file.reset();
        return ReadBytes(File(name));
    }
};

// A paper of the given margins, printable width and offset, in dots.
inline LayoutPaper MakePaper(int32_t top, int32_t bottom, int32_t width, int32_t offset)
{
    LayoutPaper paper;
    paper.topMargin = top;
    paper.bottomMargin = bottom;
    paper.printWidth = width;
    paper.offset = offset;
    return paper;
}

// The paper of a second-family build at 200 dpi with the given printable width.
inline LayoutPaper SecondFamilyPaper(int32_t width)
{
    LayoutPaper paper;
    paper.topMargin = 20;
    paper.bottomMargin = 47;
    paper.printWidth = width;
    return paper;
}

} // namespace lyfbody
