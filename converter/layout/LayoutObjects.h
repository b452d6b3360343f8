// The steps of a layout conversion that other parts of the converter provide: the
// records of each kind of object, the Num-field test, the images section, and the
// second printer family's paper. CLayoutObjects is the ILayoutObjects the layout body
// uses in the library.
//
// A step not yet built logs "<step>: not available in this build" and raises
// NotAvailableError: it writes nothing, and the export reports the conversion as
// failed (last error 6). Whoever builds one of these replaces its one-line body in
// LayoutObjects.cpp with a call into their own files, and nothing else.
#pragma once

#include "layout/ILayoutObjects.h"
#include "layout/LayoutPaper.h"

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

// Second family: the paper computed from the layout (margins, printable width,
// offset and the record the body carries).
LayoutPaper SecondFamilyLayoutPaper(const CLyfFile& layout);
