// CCnvLyfSplFmt: one object format record of a layout's format section, 72 bytes,
// every value the low 16 bits of what is computed:
//
//    0  word      x: object X less the start margin, 0 when X is not beyond it
//    2  word      height
//    4  word      y: from the print area's bottom edge to the object's
//    6  word      width
//    8  20 words  ObjectName, one code-page byte per word, padded with 0x0020
//                 (an empty name: a first word 0); images have no name
//   48  word      field index: the object's column in the database, 0xFFFF for none
//   50  word      anchor code in the high byte
//   52  dword     images: their raster's file position, filled in by the images
//                 section (0 until then); other objects 0
//   56  word      order: 1-based rank by name number
//   58  word      1 when the Text or Data holds a Num field, else 0; images 0
//   60  6 words   0
//
// Geometry: the object's rectangle clipped to the print area (all zero when they do
// not meet), each edge converted to dots on its own: X = dots(left), width =
// dots(right) - dots(left), height = dots(bottom) - dots(top), y = dots(print area
// bottom) - dots(bottom).
#pragma once

#include "layout/reader/LyfFile.h"

#include <array>
#include <cstdint>
#include <string>

class CLayoutDatabase;
class CTq3File;
class ILayoutObjects;

// The position and size of an object in dots, before the start margin.
struct ObjectGeometry {
    int32_t x = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t y = 0;
    bool operator==(const ObjectGeometry&) const = default;
};

class CCnvLyfSplFmt {
public:
    static constexpr size_t kRecordSize = 72;
    static constexpr size_t kNameWords = 20;
    static constexpr size_t kLinkOffset = 52;
    static constexpr uint16_t kNoNameNumber = 0xFFFF;

    // What every record of one format section shares.
    struct Context {
        int32_t startMargin = 0;
        CLayoutDatabase* database = nullptr;
        ILayoutObjects* objects = nullptr;
    };

    // Writes the record of the object at 0-based `index` of `kind`, ranked `order`.
    // An image's link field position is noted in the image link table.
    CCnvLyfSplFmt(CLyfFile& layout, CTq3File& file, LyfObjectKind kind, int32_t index, uint16_t order,
                  const Context& context);
    virtual ~CCnvLyfSplFmt() = default;

    static ObjectGeometry Geometry(const LyfRect& rect, const LyfRect& printArea, int32_t unit);
    // The 20 name words of `name` in the text code page of the language mode: a
    // character whose bytes would pass the 20th word is left out with all after it.
    static std::array<uint16_t, kNameWords> NameWords(const std::u16string& name);
    // The number at the end of the name's first 19 characters (its last four digits
    // at most); kNoNameNumber for an empty name or one that does not end in a digit.
    static uint16_t NameNumber(const std::u16string& name);
    // The anchor code of a text from Alignment and VerticalAlignment.
    static uint8_t TextAnchorCode(int32_t alignment, uint16_t verticalAlignment);
};
