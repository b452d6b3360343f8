/*
 * Reads a layout's values through CMyIniFile, either from "Template" or from the section named by
 * an object kind and the reader's current index for that kind. The object getters rebuild that
 * section name from indices_ on every call, so SetIndex must come before the reads for an object.
 * Rectangles and rotations are turned whenever GetOrientation is not 0. GetOrientation in turn
 * depends on the build's family and the layout's PaperID. GetFont fills the font record held in
 * ConverterState, so each call overwrites what every earlier call returned.
 */
#include "layout/reader/LyfFile.h"

#include "core/ConverterFile.h"
#include "core/ConverterState.h"
#include "bitmap/Dib.h"
#include "core/MulDiv.h"
#include "core/WideScan.h"
#include "profiles/BuildProfile.h"

#include "platform/files/FileTime.h"

#include <algorithm>

namespace {

constexpr std::u16string_view kTemplate = u"Template";

// The PaperID of the second family's layouts that are printed turned.
constexpr int32_t kTurnedPaperId = 61;

// The font lives in process state, so the reference GetFont returns is shared by every reader.
LyfFont& TheFont() { return ConverterState::Instance().layout.font; }

size_t KindIndex(LyfObjectKind kind) { return static_cast<size_t>(kind); }

std::u16string_view SectionPrefix(LyfObjectKind kind)
{
    switch (kind) {
    case LyfObjectKind::Text:
        return u"Text";
    case LyfObjectKind::Barcode:
        return u"Barcode";
    case LyfObjectKind::Barcode2d:
        return u"2DBarcode";
    case LyfObjectKind::Image:
        return u"Image";
    }
    // Reached only for a value outside the four enumerators, which then gets an empty section
    // prefix.
    return u"";
}

// Signed 32-bit arithmetic that wraps instead of overflowing, as the values of a
// layout may be anything.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// A path with either slash counts as having a folder; GetImageRect puts the layout's folder in
// front of any other path.
bool HasSeparator(std::u16string_view path) { return path.find_first_of(u"\\/") != std::u16string_view::npos; }

// A zero or negative width or height makes a rectangle empty.
bool IsEmpty(const LyfRect& r) { return r.right <= r.left || r.bottom <= r.top; }

} // namespace

LyfRect Intersect(const LyfRect& rect, const LyfRect& area)
{
    // Example: {0,0,10,10} with {5,5,20,20} gives {5,5,10,10}, while {0,0,10,10} with {10,0,20,10}
    // gives c with right equal to left, which is empty, so the result is all zero.
    const LyfRect c{std::max(rect.left, area.left), std::max(rect.top, area.top), std::min(rect.right, area.right),
                    std::min(rect.bottom, area.bottom)};
    if (IsEmpty(rect) || IsEmpty(area) || IsEmpty(c)) return LyfRect{};
    return c;
}

LyfObjectRef LyfObjectAt(int32_t position, int32_t texts, int32_t barcodes, int32_t barcodes2d)
{
    // The sums are taken in 64 bits so that large counts cannot overflow. Example: with texts 2,
    // barcodes 3 and barcodes2d 1, position 4 is Barcode 3 (4-2+1) and position 6 is Image 1
    // (6-6+1).
    const int64_t p = position;
    const int64_t t = texts;
    const int64_t b = t + barcodes;
    const int64_t d = b + barcodes2d;
    if (p < t) return {LyfObjectKind::Text, Wrap(p + 1)};
    if (p < b) return {LyfObjectKind::Barcode, Wrap(p - t + 1)};
    if (p < d) return {LyfObjectKind::Barcode2d, Wrap(p - b + 1)};
    return {LyfObjectKind::Image, Wrap(p - d + 1)};
}

CLyfFile::CLyfFile(std::u16string_view copyPath, std::u16string_view sourcePath) : CMyIniFile(copyPath, sourcePath) {}

void CLyfFile::SetIndex(LyfObjectKind kind, int32_t index) { indices_[KindIndex(kind)] = index; }

int32_t CLyfFile::GetIndex(LyfObjectKind kind) const { return indices_[KindIndex(kind)]; }

std::u16string CLyfFile::SectionName(LyfObjectKind kind, int32_t index)
{
    std::u16string name(SectionPrefix(kind));
    const bool negative = index < 0;
    // The magnitude is negated as unsigned, so INT32_MIN needs no signed overflow and gives
    // "Text-2147483648". The digits are inserted at the front, so they come out most significant
    // first.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(index) : static_cast<uint32_t>(index);
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) name += u'-';
    return name + digits;
}

std::u16string CLyfFile::CurrentSection(LyfObjectKind kind) const { return SectionName(kind, GetIndex(kind)); }

// ---- layout-wide keys ----

int32_t CLyfFile::GetTemplateInt(std::u16string_view key) const
{
    int32_t value = -1;
    GetInt(kTemplate, key, value);
    return value;
}

LyfPair CLyfFile::GetTemplatePair(std::u16string_view key) const
{
    // GetPair hands its first number to its second argument.
    LyfPair pair{-1, -1};
    GetPair(kTemplate, key, pair.second, pair.first);
    return pair;
}

std::u16string CLyfFile::GetTemplateString(std::u16string_view key) const
{
    std::u16string value;
    GetString(kTemplate, key, value);
    return value;
}

LyfPair CLyfFile::GetTemplateSize() const
{
    const LyfPair size = GetTemplatePair(u"Size");
    // When the orientation is not normal, a Size of "100,50" reads as {50,100}.
    return IsNormalOrientation() ? size : LyfPair{size.second, size.first};
}

bool CLyfFile::IsNormalOrientation() const
{
    return !ActiveProfile().IsSecondFamily() || GetPaperId() != kTurnedPaperId;
}

int32_t CLyfFile::GetOrientation() const
{
    const int32_t orientation = GetTemplateInt(u"Orientation");
    if (IsNormalOrientation()) return orientation;
    // Only 0 becomes 1; 1, -1 and any other value become 0.
    return orientation == 0 ? 1 : 0;
}

uint64_t CLyfFile::GetFileTime() const
{
    // The time comes from the source layout, not from the UTF-16 copy the values are read from.
    ConverterFile source(SourcePath(), ConverterFile::modeRead | ConverterFile::shareDenyWrite);
    return platform::UtcToLocalFileTime(source.GetLastWriteTime());
}

// ---- object keys ----

int32_t CLyfFile::GetObjectInt(LyfObjectKind kind, std::u16string_view key) const
{
    int32_t value = -1;
    GetInt(CurrentSection(kind), key, value);
    return value;
}

int32_t CLyfFile::GetObjectHex(LyfObjectKind kind, std::u16string_view key) const
{
    int32_t value = -1;
    GetHex(CurrentSection(kind), key, value);
    return value;
}

LyfRect CLyfFile::GetObjectRect(LyfObjectKind kind, std::u16string_view key) const
{
    int32_t fields[4] = {-1, -1, -1, -1};
    GetRect(CurrentSection(kind), key, fields);
    return {fields[0], fields[1], fields[2], fields[3]};
}

std::u16string CLyfFile::GetObjectString(LyfObjectKind kind, std::u16string_view key) const
{
    std::u16string value;
    GetString(CurrentSection(kind), key, value);
    return value;
}

LyfRect CLyfFile::GetTurnedRect(LyfObjectKind kind) const
{
    const LyfRect rect = GetObjectRect(kind, u"Rect");
    // across is the first number of GetTemplateSize, which is already exchanged when the
    // orientation is not normal.
    return GetOrientation() != 0 ? TurnRect(rect, GetTemplateSize().first) : rect;
}

int32_t CLyfFile::GetTurnedRotate(LyfObjectKind kind) const
{
    const int32_t degrees = GetObjectInt(kind, u"Rotate");
    return GetOrientation() != 0 ? TurnRotation(degrees) : degrees;
}

LyfRect CLyfFile::GetImageRect() const
{
    const bool turned = GetOrientation() != 0;
    LyfRect rect = GetObjectRect(LyfObjectKind::Image, u"Rect");
    if (turned) rect = TurnRect(rect, GetTemplateSize().first);

    std::u16string file = GetImageFile();
    // A bare file name is taken from the layout's folder.
    if (!HasSeparator(file)) file = GetFileFolder() + file;
    int32_t pixels = 0;
    CDib bitmap;
    // Once the rectangle is turned, the bitmap's height lies along x.
    if (bitmap.Load(file)) pixels = turned ? bitmap.Height() : bitmap.Width();

    // Example: a bitmap 300 pixels wide, Unit 1000 and resolution 300 give an extent of about
    // 1000. With left 100 and right 500, reach is 1100, so right becomes 1100.
    const int32_t extent = MulDiv(pixels, GetUnit(), ActiveProfile().resolution);
    const int64_t reach = int64_t{rect.left} + extent;
    // Right only ever moves outward; a bitmap narrower than the rectangle leaves it alone.
    if (reach > rect.right) rect.right = Wrap(reach);
    return rect;
}

const LyfFont& CLyfFile::GetFont() const
{
    LyfFont& font = TheFont();
    // The record is reset so that values of the previous text do not carry over when this one
    // supplies fewer.
    font = LyfFont{};
    std::u16string value;
    GetString(CurrentSection(LyfObjectKind::Text), u"Font", value);
    // Example: "Arial,12,0,1" gives face "Arial" and scans "12,0,1" into values. A value without a
    // comma is the whole face, and values keep their defaults.
    const size_t comma = value.find(u',');
    if (comma == std::u16string::npos) {
        font.face = value;
    } else {
        font.face = value.substr(0, comma);
        ScanDecimalList(std::u16string_view(value).substr(comma + 1), font.values.data(),
                        static_cast<int>(font.values.size()));
    }
    return font;
}

std::array<int32_t, 3> CLyfFile::GetFrame() const
{
    std::array<int32_t, 3> frame{};
    std::u16string value;
    GetString(CurrentSection(LyfObjectKind::Text), u"Frame", value);
    // An empty value skips the scan and leaves all three numbers 0.
    if (!value.empty()) ScanDecimalList(value, frame.data(), static_cast<int>(frame.size()));
    return frame;
}

// ---- turning ----

LyfRect CLyfFile::TurnRect(const LyfRect& rect, int32_t across)
{
    // Example: with A = 100, {10,20,30,40} becomes {20,70,40,90}.
    return {rect.top, Wrap(int64_t{across} - rect.right), rect.bottom, Wrap(int64_t{across} - rect.left)};
}

int32_t CLyfFile::TurnRotation(int32_t degrees)
{
    // 0, and any value not listed, becomes 270.
    switch (degrees) {
    case 90:
        return 0;
    case 180:
        return 90;
    case 270:
        return 180;
    default:
        return 270;
    }
}
