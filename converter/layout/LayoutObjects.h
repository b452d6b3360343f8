// CLayoutObjects: the ILayoutObjects the layout body uses in the library. Each call
// goes to the writer of its kind of object: the heads and text records
// (layout/objects), the 1D and 2D barcode records (barcodes), the images section.
#pragma once

#include "layout/ILayoutObjects.h"

class CLayoutObjects final : public ILayoutObjects {
public:
    // Block and line/font records.
    void WriteTextHead(CLyfFile& layout, CTq3File& file, int32_t index) override;
    void WriteBarcodeHead(CLyfFile& layout, CTq3File& file, int32_t index) override;
    void Write2dBarcodeHead(CLyfFile& layout, CTq3File& file, int32_t index) override;
    void WriteImageHead(CTq3File& file) override;

    // Text records and Num fields.
    void WriteTextRecords(CLyfFile& layout, CTq3File& file, int32_t index, uint64_t sectionStart) override;
    bool HasNumField(const std::u16string& text) override;

    // 1D barcodes.
    void WriteBarcodeRecords(CLyfFile& layout, CTq3File& file, int32_t index) override;
    // 2D barcodes.
    void Write2dBarcodeRecords(CLyfFile& layout, CTq3File& file, int32_t index) override;

    // Image objects.
    void WriteImagesSection(CLyfFile& layout, CTq3File& file) override;
};
