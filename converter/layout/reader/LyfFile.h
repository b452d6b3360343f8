// CLyfFile: the layout (LYF) reader. A layout is a profile file with a "Template"
// section of layout-wide keys and one section per object, "Text1".."TextN",
// "Barcode1".., "2DBarcode1".. and "Image1"..; the counts are TextNum, BarcodeNum,
// 2DBarcodeNum and ImageNum of "Template". Every value comes through CMyIniFile from
// the layout's UTF-16 copy, so its paths (and the font record below) are
// process-wide: a reader made with the empty constructor reads the layout that the
// last constructor with paths opened.
//
// The reader reports no errors: an absent key reads its default, a value that does
// not begin with a number reads -1 (integers and each rectangle field). Only
// GetFileTime raises FileError, for a source that cannot be opened.
//
// Geometry is in layout units of 1/Unit inch: x along the label (feed direction),
// y across the print head; a rectangle is left, top, right, bottom (x, y, x, y).
// A layout whose orientation is set is turned: rectangles move across by the
// layout's extent A (the first number of Size) and rotations lose 90 degrees.
#pragma once

#include "core/LayoutRecords.h"
#include "core/MyIniFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The four kinds of object section, in the order the converter walks them.
enum class LyfObjectKind { Text, Barcode, Barcode2d, Image };

// The part of `rect` inside `area`; all zero when either is empty or they do not
// overlap.
LyfRect Intersect(const LyfRect& rect, const LyfRect& area);

// Two numbers in the order the value gives them ("A,B": first = A).
struct LyfPair {
    int32_t first = 0;
    int32_t second = 0;
    bool operator==(const LyfPair&) const = default;
};

// An object addressed by its position in the walk over all objects: the texts
// first, then the 1D barcodes, the 2D barcodes and the images; index is 1-based
// within its kind.
struct LyfObjectRef {
    LyfObjectKind kind = LyfObjectKind::Text;
    int32_t index = 0;
    bool operator==(const LyfObjectRef&) const = default;
};

// The object at 0-based `position`, given the counts of texts, 1D barcodes and 2D
// barcodes.
LyfObjectRef LyfObjectAt(int32_t position, int32_t texts, int32_t barcodes, int32_t barcodes2d);

class CLyfFile : public CMyIniFile {
public:
    // A reader of the layout already opened.
    CLyfFile() = default;
    // Reads `copyPath` (the UTF-16 copy); `sourcePath` is the layout itself, for its
    // folder and file time. Opens no file.
    CLyfFile(std::u16string_view copyPath, std::u16string_view sourcePath);
    ~CLyfFile() override = default;

    // The current 1-based index of a kind: the object getters of that kind read its
    // section. 0 until set.
    void SetIndex(LyfObjectKind kind, int32_t index);
    int32_t GetIndex(LyfObjectKind kind) const;

    // ---- layout-wide keys (section "Template") ----
    // The number; 0 when absent; -1 when the value does not begin with a number.
    int32_t GetTemplateInt(std::u16string_view key) const;
    // Both numbers; 9999,9999 when absent; a number the value does not supply is -1.
    LyfPair GetTemplatePair(std::u16string_view key) const;
    // The text; empty when absent.
    std::u16string GetTemplateString(std::u16string_view key) const;

    int32_t GetUnit() const { return GetTemplateInt(u"Unit"); }
    int32_t GetPaperId() const { return GetTemplateInt(u"PaperID"); }
    int32_t GetTextNum() const { return GetTemplateInt(u"TextNum"); }
    int32_t GetBarcodeNum() const { return GetTemplateInt(u"BarcodeNum"); }
    int32_t Get2dBarcodeNum() const { return GetTemplateInt(u"2DBarcodeNum"); }
    int32_t GetImageNum() const { return GetTemplateInt(u"ImageNum"); }
    std::u16string GetDatabaseFile() const { return GetTemplateString(u"DatabaseFile"); }
    std::u16string GetPrinterId() const { return GetTemplateString(u"PrinterID"); }

    // Size as A (across the head), B (along the label); exchanged when the layout's
    // orientation is not the normal one.
    LyfPair GetTemplateSize() const;
    // True in the first family's builds; in the second family's, false for a layout
    // of PaperID 61.
    bool IsNormalOrientation() const;
    // Orientation as read when the orientation is normal; otherwise inverted (1 for
    // 0, else 0). The layout is turned when this is not 0.
    int32_t GetOrientation() const;
    // The source layout's last-write time as a local-time file time (100 ns units
    // since 1601). FileError when the source cannot be opened.
    uint64_t GetFileTime() const;

    // ---- object keys (the section of the kind's current index) ----
    // As the Template getters: 0 absent, -1 not a number.
    int32_t GetObjectInt(LyfObjectKind kind, std::u16string_view key) const;
    int32_t GetObjectHex(LyfObjectKind kind, std::u16string_view key) const;
    // 9999 each when absent; a field the value does not supply is -1.
    LyfRect GetObjectRect(LyfObjectKind kind, std::u16string_view key) const;
    std::u16string GetObjectString(LyfObjectKind kind, std::u16string_view key) const;

    // Rect of the kind, turned when the layout is.
    LyfRect GetTextRect() const { return GetTurnedRect(LyfObjectKind::Text); }
    LyfRect GetBarcodeRect() const { return GetTurnedRect(LyfObjectKind::Barcode); }
    LyfRect Get2dBarcodeRect() const { return GetTurnedRect(LyfObjectKind::Barcode2d); }
    // Rect of the image, turned when the layout is, then widened (never narrowed) to
    // the bitmap of ImageFile: its width, or its height when turned, in layout units.
    // A bitmap that cannot be loaded leaves the rectangle as read.
    LyfRect GetImageRect() const;

    // Rotate of the kind in degrees, turned when the layout is.
    int32_t GetTextRotate() const { return GetTurnedRotate(LyfObjectKind::Text); }
    int32_t GetBarcodeRotate() const { return GetTurnedRotate(LyfObjectKind::Barcode); }
    int32_t Get2dBarcodeRotate() const { return GetTurnedRotate(LyfObjectKind::Barcode2d); }

    std::u16string GetImageFile() const { return GetObjectString(LyfObjectKind::Image, u"ImageFile"); }
    // Font of the current text into the process-wide font record (held in the
    // converter's process state), which it returns: the face before the first comma,
    // then up to seven integers (0 where missing).
    const LyfFont& GetFont() const;
    // Frame of the current text: three integers, 0 where the value supplies none.
    std::array<int32_t, 3> GetFrame() const;

    // ---- turning ----
    // left := top, top := A - right, right := bottom, bottom := A - left.
    static LyfRect TurnRect(const LyfRect& rect, int32_t across);
    // 90 -> 0, 180 -> 90, 270 -> 180, anything else -> 270.
    static int32_t TurnRotation(int32_t degrees);

    // "Text" + index and so on.
    static std::u16string SectionName(LyfObjectKind kind, int32_t index);

private:
    std::u16string CurrentSection(LyfObjectKind kind) const;
    LyfRect GetTurnedRect(LyfObjectKind kind) const;
    int32_t GetTurnedRotate(LyfObjectKind kind) const;

    std::array<int32_t, 4> indices_{};
};
