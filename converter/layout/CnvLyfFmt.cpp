/*
 * Writes the format section: a six-word head, then one record per written object. Before the
 * records, the image links are cleared and each written object's name number is collected in walk
 * order. Those numbers are ranked so each record can carry its place. Records go out images first,
 * then texts, barcodes and 2D barcodes, each looking up its rank by its own walk position.
 */
#include "layout/CnvLyfFmt.h"

#include "layout/CnvLyfGF.h"
#include "layout/CnvLyfSplFmt.h"
#include "core/ConverterState.h"
#include "layout/LayoutDatabase.h"
#include "layout/reader/LayoutState.h"
#include "layout/reader/LyfFile.h"
#include "writers/Tq3File.h"

#include "api/ConverterExports.h"

#include <algorithm>
#include <numeric>

// Indices are stable-sorted by number, then each index gets its 1-based rank. For example, numbers
// {5, 2, 5} give orders {2, 1, 3}.
std::vector<uint16_t> CCnvLyfFmt::RankByNameNumber(std::span<const uint16_t> numbers)
{
    std::vector<size_t> byRank(numbers.size());
    std::iota(byRank.begin(), byRank.end(), size_t{0});
    std::stable_sort(byRank.begin(), byRank.end(), [&](size_t a, size_t b) { return numbers[a] < numbers[b]; });
    std::vector<uint16_t> orders(numbers.size());
    for (size_t rank = 0; rank < byRank.size(); ++rank) orders[byRank[rank]] = static_cast<uint16_t>(rank + 1);
    return orders;
}

CCnvLyfFmt::CCnvLyfFmt(CLyfFile& layout, CTq3File& file, const LayoutCounts& counts, const LayoutCounts& written,
                       const LayoutPaper& paper, ILayoutObjects& objects)
{
    const uint16_t lead = CCnvLyfGF::CalcLeadMargin(layout, counts, paper);
    // The label length depends on the lead margin, so that is computed first.
    const uint16_t length = CCnvLyfGF::CalcLabelLength(layout, counts, paper, lead);
    const int32_t bottomToTop = layout.GetTemplateInt(u"BottomToTop");

    file.WriteWordValue(static_cast<uint16_t>(layout.GetPaperId()));
    file.WriteWordValue(length);
    file.WriteWordValue(0);
    file.WriteWordValue(static_cast<uint16_t>(written.Total()));
    file.WriteWordValue(0);
    file.WriteWordValue(static_cast<uint16_t>(bottomToTop));

    // Cleared before any record, since each image record adds its link as it is written.
    CLayoutState::ClearImageLinks();

    // Name numbers of the objects written, in walk order; images have none.
    std::vector<uint16_t> numbers;
    numbers.reserve(static_cast<size_t>(written.Total()));
    for (const LyfObjectKind kind : {LyfObjectKind::Text, LyfObjectKind::Barcode, LyfObjectKind::Barcode2d}) {
        for (int32_t i = 0; i < written.Of(kind); ++i) {
            layout.SetIndex(kind, i + 1);
            numbers.push_back(CCnvLyfSplFmt::NameNumber(layout.GetObjectString(kind, u"ObjectName")));
        }
    }
    // Images have no name number and take kNoNameNumber after all other kinds, so equal numbers
    // keep them last.
    numbers.insert(numbers.end(), static_cast<size_t>(written.images), CCnvLyfSplFmt::kNoNameNumber);
    const std::vector<uint16_t> orders = RankByNameNumber(numbers);

    CLayoutDatabase database(layout);
    CCnvLyfSplFmt::Context context;
    context.startMargin = paper.StartMargin(bottomToTop);
    context.database = &database;
    context.objects = &objects;

    // Images end the walk order, so image k takes rank orders[NonImages + k], although its record
    // is written first.
    const size_t firstImage = static_cast<size_t>(written.NonImages());
    for (int32_t k = 0; k < written.images; ++k) {
        const CCnvLyfSplFmt record(layout, file, LyfObjectKind::Image, k, orders[firstImage + static_cast<size_t>(k)],
                                   context);
    }
    // The other kinds then take their ranks from the start of the walk order.
    size_t position = 0;
    for (const LyfObjectKind kind : {LyfObjectKind::Text, LyfObjectKind::Barcode, LyfObjectKind::Barcode2d}) {
        for (int32_t i = 0; i < written.Of(kind); ++i) {
            const CCnvLyfSplFmt record(layout, file, kind, i, orders[position++], context);
        }
    }

    // Checked against all of the layout's objects, not only those written.
    if (counts.Total() > kMaxObjects) SetConverterLastError(kCnvErrTooManyObjects);
}
