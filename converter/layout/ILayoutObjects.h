// ILayoutObjects: what the layout body asks of each kind of object. The objects
// section writes, for each object it keeps, the object's head (block record and
// line/font record) and then its own records; the format section asks whether a
// text or barcode holds a Num field; the images section writes the rasters.
// CLayoutObjects (LayoutObjects.h) is the converter's own; tests put a fake here.
//
// Indices are 0-based within their kind. Every call writes at the file's position
// and may raise the converter's exceptions, which end the conversion.
#pragma once

#include <cstdint>
#include <string>

class CLyfFile;
class CTq3File;

class ILayoutObjects {
public:
    virtual ~ILayoutObjects() = default;

    // Block record and line/font record of one object.
    virtual void WriteTextHead(CLyfFile& layout, CTq3File& file, int32_t index) = 0;
    virtual void WriteBarcodeHead(CLyfFile& layout, CTq3File& file, int32_t index) = 0;
    virtual void Write2dBarcodeHead(CLyfFile& layout, CTq3File& file, int32_t index) = 0;
    virtual void WriteImageHead(CTq3File& file) = 0;

    // The records of a text; the objects section began at file offset `sectionStart`
    // (its size so far is the position minus that offset).
    virtual void WriteTextRecords(CLyfFile& layout, CTq3File& file, int32_t index, uint64_t sectionStart) = 0;
    // The records of a 1D or a 2D barcode (they may drop the object: nothing written,
    // the object-skipped flag set).
    virtual void WriteBarcodeRecords(CLyfFile& layout, CTq3File& file, int32_t index) = 0;
    virtual void Write2dBarcodeRecords(CLyfFile& layout, CTq3File& file, int32_t index) = 0;

    // True when `text` (a text's Text, a barcode's Data) holds at least one Num field.
    virtual bool HasNumField(const std::u16string& text) = 0;

    // The images section: per image two 0 words and its packed raster, whose file
    // position goes into the image's link field (CLayoutState::ImageLinks).
    virtual void WriteImagesSection(CLyfFile& layout, CTq3File& file) = 0;
};
