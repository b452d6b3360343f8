#include "layout/objects/CnvLyfImg.h"

#include "core/ConverterError.h"
#include "core/ConverterState.h"
#include "bitmap/Dib.h"
#include "layout/reader/LayoutState.h"
#include "layout/reader/LyfFile.h"
#include "core/MulDiv.h"
#include "writers/Tq3File.h"
#include "profiles/BuildProfile.h"

#include "api/ConverterExports.h"

#include <algorithm>
#include <string>

namespace {

// Differences of dot values are taken in 64 bits and kept as the 32-bit values the
// clip rectangle holds; only layouts far beyond any label wrap.
int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// ImageFile as it is loaded: a name without any folder is looked up in the
// layout's folder.
std::u16string ImagePath(const CLyfFile& layout)
{
    std::u16string file = layout.GetImageFile();
    if (file.find_first_of(u"\\/") == std::u16string::npos) file = layout.GetFileFolder() + file;
    return file;
}

} // namespace

ClipRect CCnvLyfImg::CalcClipRect(CLyfFile& layout, const MonoImage& bitmap, int32_t imageIndex)
{
    const int32_t resolution = ActiveProfile().resolution;
    const int32_t unit = layout.GetUnit();
    auto dots = [&](int32_t v) { return int64_t{MulDiv(v, resolution, unit)}; };
    const LyfRect& area = CLayoutState::PrintArea();

    layout.SetIndex(LyfObjectKind::Image, imageIndex);
    LyfRect r = layout.GetImageRect();

    // A turned image is held inside the print area across the head; what it loses
    // above the area's top raises both row limits, so the raster keeps its own rows.
    int64_t shift = 0;
    const bool turned = layout.GetOrientation() != 0;
    if (turned) {
        const int32_t lo = std::min(r.top, r.bottom);
        const int32_t hi = std::max(r.top, r.bottom);
        if (lo < area.top) {
            r.top = area.top;
            shift = int64_t{area.top} - lo;
        } else {
            r.top = std::min(lo, area.bottom);
        }
        r.bottom = std::min(std::max(hi, area.top), area.bottom);
    }

    const int64_t reach = int64_t{r.left} + MulDiv(bitmap.width, unit, resolution);
    if (reach > r.right) r.right = Low32(reach);

    const LyfRect c = Intersect(r, area);
    ClipRect clip;
    clip.left = Low32(dots(c.left) - dots(r.left));
    clip.right = Low32(dots(c.right) - dots(r.left) - 1);
    int64_t highest = dots(r.bottom) - dots(c.top) - 1;
    int64_t lowest = dots(r.bottom) - dots(c.bottom);
    if (turned && shift > 0) {
        const int64_t raise = dots(Low32(shift));
        highest += raise;
        lowest += raise;
    }
    clip.top = Low32(highest);
    clip.bottom = Low32(lowest);
    return clip;
}

CCnvLyfImg::CCnvLyfImg(CLyfFile& layout, CTq3File& file)
{
    const int32_t images = layout.GetImageNum();
    const bool turned = layout.GetOrientation() != 0;
    for (int32_t k = 1; k <= images; ++k) {
        layout.SetIndex(LyfObjectKind::Image, k);
        CDib dib;
        const MonoImage* bitmap = nullptr;
        try {
            if (!dib.Load(ImagePath(layout))) {
                SetConverterLastError(kCnvErrBitmapFile);
                return;
            }
            bitmap = turned ? &dib.MakeRotated() : &dib.Image();
        } catch (const MemoryError&) {
            SetConverterLastError(kCnvErrMemory);
            return;
        }

        file.WriteWordValue(0);
        file.WriteWordValue(0);
        const ClipRect clip = CalcClipRect(layout, *bitmap, k);
        if (CCnvBmp().ConvertImageItem(*bitmap, clip, file, k - 1, CLayoutState::ImageLinks()) == 0) return;
    }
}
