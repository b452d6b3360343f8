/*
 * Forwards each ILayoutObjects call to the writer of its kind. Heads go to the head functions and
 * text records to CCnvLyfText. Barcode records go to CCnvLyfBc and CCnvLyf2dBc, and the images
 * section to CCnvLyfImg.
 */
#include "layout/LayoutObjects.h"

#include "barcodes/CnvLyf2dBc.h"
#include "barcodes/CnvLyfBc.h"
#include "layout/objects/CnvLyfImg.h"
#include "layout/objects/CnvLyfText.h"
#include "layout/objects/LayoutObjectHeads.h"

#include <string>

void CLayoutObjects::WriteTextHead(CLyfFile& layout, CTq3File& file, int32_t index)
{
    WriteTextObjectHead(layout, file, index);
}

void CLayoutObjects::WriteBarcodeHead(CLyfFile& layout, CTq3File& file, int32_t index)
{
    WriteBarcodeObjectHead(layout, file, index);
}

void CLayoutObjects::Write2dBarcodeHead(CLyfFile& layout, CTq3File& file, int32_t index)
{
    Write2dBarcodeObjectHead(layout, file, index);
}

void CLayoutObjects::WriteImageHead(CTq3File& file) { WriteImageObjectHead(file); }

void CLayoutObjects::WriteTextRecords(CLyfFile& layout, CTq3File& file, int32_t index, uint64_t sectionStart)
{
    CCnvLyfText::WriteText(layout, file, index, sectionStart);
}

// A text holds a Num field when its parse reports at least one field.
bool CLayoutObjects::HasNumField(const std::u16string& text) { return CTextScan::ParseNumFields(text).HasField(); }

void CLayoutObjects::WriteBarcodeRecords(CLyfFile& layout, CTq3File& file, int32_t index)
{
    CCnvLyfBc().WriteBarcode(layout, file, index);
}

void CLayoutObjects::Write2dBarcodeRecords(CLyfFile& layout, CTq3File& file, int32_t index)
{
    CCnvLyf2dBc().WriteBarcode(layout, file, index);
}

// The CCnvLyfImg constructor writes the whole section; the object itself lasts only until this
// statement ends.
void CLayoutObjects::WriteImagesSection(CLyfFile& layout, CTq3File& file) { const CCnvLyfImg images(layout, file); }
