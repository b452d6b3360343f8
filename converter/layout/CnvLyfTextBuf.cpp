/*
 * Writes the objects section by walking images, texts, 1D barcodes and 2D barcodes in that order,
 * and asks ILayoutObjects to write each object's head and then its records. A kind stops as soon
 * as the section has reached that kind's bound. The file's object count starts as the layout's
 * total and is replaced at the end by what was written. written_ keeps the per-kind counts that
 * the format section relies on.
 */
#include "layout/CnvLyfTextBuf.h"

#include "text/CnvChar.h"
#include "core/ConverterState.h"
#include "layout/ILayoutObjects.h"
#include "writers/Tq3File.h"

uint64_t CCnvLyfTextBuf::TextLimit(const CTq3File& file)
{
    // The two reserves are subtracted in 64 bits, so texts get a lower bound than the other kinds'
    // fixed kSectionLimit.
    return 225996 - uint64_t{file.GetLimitReserveA()} - file.GetLimitReserveB();
}

CCnvLyfTextBuf::CCnvLyfTextBuf(CLyfFile& layout, CTq3File& file, const LayoutCounts& counts, ILayoutObjects& objects)
{
    // This is the full layout total, set before anything is written; the last line replaces it
    // with the count actually written.
    file.SetObjectCount(static_cast<uint32_t>(counts.Total()));
    const uint64_t start = file.GetPosition();
    const uint16_t separator = CCnvChar().GetSeparatorTag();
    bool first = true;

    for (const LyfObjectKind kind :
         {LyfObjectKind::Image, LyfObjectKind::Text, LyfObjectKind::Barcode, LyfObjectKind::Barcode2d}) {
        // The size compared is the position minus start, so objects of earlier kinds count towards
        // a later kind's bound.
        const uint64_t limit = kind == LyfObjectKind::Text ? TextLimit(file) : kSectionLimit;
        for (int32_t i = 0; i < counts.Of(kind); ++i) {
            // Nothing is written while an object waits, so once one is left out all
            // later ones of its kind are too.
            if (file.GetPosition() - start >= limit) {
                // Dropped for lack of room: the template is not the layout asked for.
                ConverterState::Instance().objectSkipped = true;
                // This leaves only the current kind. The outer loop goes on, so a later kind with
                // a higher bound may still write objects.
                break;
            }
            // The separator goes before every written object but the first, so none is left before
            // a dropped object or at the section's end.
            if (!first) file.WriteWordValue(separator);
            first = false;
            switch (kind) {
            case LyfObjectKind::Image:
                objects.WriteImageHead(file);
                file.WriteWordValue(kImagePlaceholderTag);
                break;
            case LyfObjectKind::Text:
                objects.WriteTextHead(layout, file, i);
                // Passing start lets the text writer measure how large the section already is.
                objects.WriteTextRecords(layout, file, i, start);
                break;
            case LyfObjectKind::Barcode:
                objects.WriteBarcodeHead(layout, file, i);
                objects.WriteBarcodeRecords(layout, file, i);
                break;
            case LyfObjectKind::Barcode2d:
                objects.Write2dBarcodeHead(layout, file, i);
                objects.Write2dBarcodeRecords(layout, file, i);
                break;
            }
            // The object is counted only after all of its write calls have returned.
            ++written_.Of(kind);
        }
    }
    file.SetObjectCount(static_cast<uint32_t>(written_.Total()));
}
