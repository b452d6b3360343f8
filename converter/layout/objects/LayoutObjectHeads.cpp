/*
 * Writes an object's head for texts, 1D and 2D barcodes and image placeholders, always the block
 * record through CCnvLyfBF first and then the line/font record through CCnvLyfLF.
 */
#include "layout/objects/LayoutObjectHeads.h"

#include "layout/objects/CnvLyfBF.h"
#include "layout/objects/CnvLyfLF.h"

void WriteTextObjectHead(CLyfFile& layout, CTq3File& file, int32_t index)
{
    CCnvLyfBF().WriteTextBlock(layout, file, index);
    CCnvLyfLF().WriteTextLineFont(layout, file, index);
}

void WriteBarcodeObjectHead(CLyfFile& layout, CTq3File& file, int32_t index)
{
    CCnvLyfBF().WriteObjectBlock(layout, file, index, CCnvLyfBF::kBarcode);
    CCnvLyfLF().WriteBarcodeLineFont(file);
}

void Write2dBarcodeObjectHead(CLyfFile& layout, CTq3File& file, int32_t index)
{
    CCnvLyfBF().WriteObjectBlock(layout, file, index, CCnvLyfBF::kBarcode2d);
    CCnvLyfLF().WriteBarcodeLineFont(file);
}

// Image heads read nothing from the layout, so they take no layout or index.
void WriteImageObjectHead(CTq3File& file)
{
    CCnvLyfBF().WriteImageBlock(file);
    CCnvLyfLF().WriteImageLineFont(file);
}
