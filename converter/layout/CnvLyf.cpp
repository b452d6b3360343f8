/*
 * Writes a layout body in a fixed order. First the print area is computed from the object
 * rectangles, the paper and the build profile, and stored in CLayoutState. Then a blank header
 * goes out, four size dwords are reserved, and the objects, format, title and images sections are
 * appended. The format section gets the counts that the objects section actually wrote. Afterwards
 * the paper record and file time are appended, and the code returns to fill the reserved dwords
 * with sizes taken from the recorded positions.
 */
#include "layout/CnvLyf.h"

#include "layout/CnvLyfDTxt.h"
#include "layout/CnvLyfFmt.h"
#include "layout/CnvLyfTextBuf.h"
#include "layout/LayoutObjects.h"
#include "layout/reader/LayoutState.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

#include "platform/text/CodePage.h"

#include <algorithm>

namespace {

// The print area is kept in signed 32 bits; values a layout cannot sensibly hold
// wrap rather than overflow.
int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

uint32_t SectionSize(uint64_t from, uint64_t to) { return static_cast<uint32_t>(to - from); }

} // namespace

void CCnvLyf::CalcPrintArea(CLyfFile& layout, const LayoutCounts& counts, const LayoutPaper& paper)
{
    const BuildProfile& profile = ActiveProfile();
    const int64_t r = profile.resolution;
    const int64_t u = layout.GetUnit();
    const LyfPair size = layout.GetTemplateSize();
    const int64_t a = size.first;
    const int64_t b = size.second;

    // The paper's print width is in dots and is turned into layout units rounding up. For example,
    // width 384, unit 100 and resolution 203 give (38400 + 202) / 203 = 190.
    const int64_t printWidth = (int64_t{paper.printWidth} * u + r - 1) / r;
    // The bottom margin is converted rounding down instead.
    const int64_t bottomMargin = int64_t{paper.bottomMargin} * u / r;

    int64_t maxRight = 0;
    int64_t imageRight = 0;
    for (const LyfObjectKind kind :
         {LyfObjectKind::Text, LyfObjectKind::Barcode, LyfObjectKind::Barcode2d, LyfObjectKind::Image}) {
        for (int32_t i = 0; i < counts.Of(kind); ++i) {
            const int64_t right = LayoutObjectRect(layout, kind, i).right;
            maxRight = std::max(maxRight, right);
            if (kind == LyfObjectKind::Image) imageRight = std::max(imageRight, right);
        }
    }
    // With a fixed extent B, only the non-image edge is capped at B less the bottom margin. Images
    // join after the cap, so they can still reach past it.
    if (b != 0) maxRight = std::min(maxRight, b - bottomMargin);

    LyfRect area;
    area.left = 0;
    area.right = Low32(std::min(std::max(maxRight, imageRight), int64_t{profile.rightClamp}));
    if (profile.IsSecondFamily()) {
        // Centred on A: with A = 500 and print width 190, top = (500 - 190) / 2 = 155 and bottom =
        // 155 + 190 + 1 = 346.
        const int64_t top = (a - printWidth) / 2;
        area.top = Low32(top);
        area.bottom = Low32(top + printWidth + 1);
    } else {
        const int64_t head = int64_t{profile.headWidth} * u / r;
        const int64_t offset = int64_t{paper.offset} * u / r;
        if (layout.GetTemplateInt(u"BottomToTop") == 0) {
            // The bottom edge sits at the midpoint of head + 1 and A, less the paper offset. The
            // top is one print width above it.
            const int64_t bottom = (head + 1 + a) / 2 - offset;
            area.bottom = Low32(bottom);
            area.top = Low32(bottom - printWidth);
        } else {
            // The top starts at the offset less half of the head's excess over A, never below 0.
            const int64_t top = std::max<int64_t>(0, offset - (head - a + 1) / 2);
            area.top = Low32(top);
            area.bottom = Low32(top + printWidth);
        }
    }
    // The object converters read this back; CCnvLyfSplFmt::Geometry clips every object to it.
    CLayoutState::SetPrintArea(area);
}

CCnvLyf::CCnvLyf(CLyfFile& layout, CTq3File& file, ILayoutObjects& objects)
{
    const LayoutCounts counts = LayoutCounts::Read(layout);
    const LayoutPaper paper = LayoutPaper::Of(layout);
    CalcPrintArea(layout, counts, paper);

    file.WriteHeader();
    const uint64_t sizesAt = file.GetPosition();
    // Placeholders, overwritten at the end once each section's size is known.
    for (int i = 0; i < 4; ++i) file.WriteDwordValue(0);
    // The low 16 bits of the converting system's ANSI code page.
    file.WriteWordValue(static_cast<uint16_t>(platform::AnsiCodePage() & 0xFFFF));
    file.WriteWordValue(0);

    const uint64_t objectsAt = file.GetPosition();
    const CCnvLyfTextBuf objectsSection(layout, file, counts, objects);
    const uint64_t formatAt = file.GetPosition();
    // Uses the counts the objects section wrote, so the format records describe exactly those
    // objects.
    const CCnvLyfFmt format(layout, file, counts, objectsSection.Written(), paper, objects);
    const uint64_t titleAt = file.GetPosition();
    const CCnvLyfDTxt title(layout, file);
    const uint64_t imagesAt = file.GetPosition();
    objects.WriteImagesSection(layout, file);
    // The images section seeks back into the format records for its links.
    const uint64_t imagesEnd = file.SeekToEnd();

    // The paper record, then the file time as two dwords, low half first.
    file.Write(paper.record.data(), static_cast<uint32_t>(paper.record.size()));
    const uint64_t fileTime = layout.GetFileTime();
    file.WriteDwordValue(static_cast<uint32_t>(fileTime));
    file.WriteDwordValue(static_cast<uint32_t>(fileTime >> 32));

    // The sizes are written in the header's order, which differs from the order of the sections in
    // the file.
    file.Seek(static_cast<int64_t>(sizesAt), ConverterFile::begin);
    file.WriteDwordValue(SectionSize(objectsAt, formatAt));
    file.WriteDwordValue(SectionSize(formatAt, titleAt));
    file.WriteDwordValue(SectionSize(imagesAt, imagesEnd));
    file.WriteDwordValue(SectionSize(titleAt, imagesAt));
}

void WriteLayoutTemplate(const std::u16string& copyPath, const std::u16string& sourcePath, CTq3File& file)
{
    // The reader works on the UTF-16 copy; the source path gives the folder and the file time.
    CLyfFile layout(copyPath, sourcePath);
    CLayoutObjects objects;
    const CCnvLyf body(layout, file, objects);
}
