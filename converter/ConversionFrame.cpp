/*
 * Converts a source file (raw binary, bitmap, CSV database, layout or message) into a TQ3 template
 * file through one shared frame, and packs TQ3 files into RPK packages. Each exported Convert
 * function picks a Format and calls RunTemplateFrame. That function clears the shared
 * ConverterState error and, for three formats, makes a copy of the source. It then runs the
 * format's checks, writes the body and trailer through the seam functions into a CTq3File, pads
 * the file to an even length and completes its header. Results are 1 for success and 0 for
 * failure, with the reason left in the converter's last error. ConvertLyfToRpk chains the layout
 * conversion and the packing through a temporary file.
 */
#include "ConversionFrame.h"

#include "CnvRpk.h"
#include "ConverterError.h"
#include "ConverterSeams.h"
#include "ConverterState.h"
#include "FileUtil.h"
#include "FontInfo.h"
#include "MakeUniFile.h"
#include "MyIniFile.h"
#include "ProfileText.h"
#include "Tq3File.h"
#include "profiles/BuildProfile.h"

#include "platform/ConverterExports.h"

#include "CnvChar.h"

#include <memory>
#include <vector>

namespace {

// One value per source kind. It selects the type word, whether a copy is made, which checks run
// and which body writer is used.
enum class Format { Bin, Bmp, Csv, Layout, Message };

// Maps each format to the type word that CompleteHeader stamps into the header. The trailing 0 is
// reached only for a value outside the enum.
uint16_t TypeWordOf(Format format)
{
    switch (format) {
    case Format::Bin: return CTq3File::kTypeRawData;
    case Format::Bmp: return CTq3File::kTypeBitmap;
    case Format::Csv: return CTq3File::kTypeCsv;
    case Format::Layout: return CTq3File::kTypeLayout;
    case Format::Message: return CTq3File::kTypeMessage;
    }
    return 0;
}

// Bin, Csv and Layout sources are read through a CMakeUniFile copy, whose path then serves as the
// profile path. Bmp and Message sources are used directly.
bool MakesCopy(Format format)
{
    return format == Format::Bin || format == Format::Csv || format == Format::Layout;
}

// Only A to Z are folded: u'Q' (0x51) becomes u'q' (0x71). Every other unit, including letters
// outside ASCII, is returned unchanged.
char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// PrinterID against the build's code string, without regard to case (an absent key
// reads as empty and differs).
bool IsThisBuildsPrinterId(const std::u16string& id)
{
    const std::u16string_view code = ActiveProfile().codeString;
    // The lengths must match before the loop, so that it can index both strings. For example,
    // "abc" against "ABC" passes, while "ab" against "abc" fails here.
    if (id.size() != code.size())
        return false;
    for (size_t i = 0; i < id.size(); ++i)
        if (FoldAscii(id[i]) != FoldAscii(code[i]))
            return false;
    return true;
}

// The checks before a layout's template file is created: at least one object, and
// the layout written for this build.
bool CheckLayout(const std::u16string& copyPath, const std::u16string& source)
{
    // Constructing CMyIniFile replaces the process-wide profile and source paths, so the reads
    // below come from the copy.
    CMyIniFile ini(copyPath, source);
    bool anyObject = false;
    // The first key whose count is not 0 settles the check. A missing key falls back to the
    // default "0" and counts as empty, so the layout is rejected only when all four keys read 0.
    for (const char16_t* key : {u"BarcodeNum", u"ImageNum", u"2DBarcodeNum", u"TextNum"}) {
        int32_t count = -1;  // a value that is not a number reads -1 and counts as present
        ini.GetInt(u"Template", key, count);
        if (count != 0) {
            anyObject = true;
            break;
        }
    }
    if (!anyObject) {
        SetConverterLastError(kCnvErrOther);
        return false;
    }
    std::u16string id;
    ini.GetString(u"Template", u"PrinterID", id);
    if (!IsThisBuildsPrinterId(id)) {
        SetConverterLastError(kCnvErrPrinterId);
        return false;
    }
    return true;
}

// A message is read straight from the source, which serves as both the profile path and the source
// path. Only its PrinterID is checked.
bool CheckMessage(const std::u16string& source)
{
    CMyIniFile ini(source, source);
    std::u16string id;
    ini.GetString(u"Message", u"PrinterID", id);
    if (!IsThisBuildsPrinterId(id)) {
        SetConverterLastError(kCnvErrPrinterId);
        return false;
    }
    return true;
}

// Writes a word holding the size (cast to 16 bits), then one word per UTF-16 unit. For example,
// "AB" writes 2, 0x41, 0x42.
void WriteCountedText(CTq3File& file, const std::u16string& text)
{
    file.WriteWordValue(static_cast<uint16_t>(text.size()));
    for (char16_t unit : text)
        file.WriteWordValue(static_cast<uint16_t>(unit));
}

int32_t RunTemplateFrame(Format format, const std::u16string& source, const std::u16string& destination)
{
    ConverterState& state = ConverterState::Instance();
    // The final result is read back from the last error, so any seam that sets an error without
    // throwing still turns the result into 0.
    state.SetLastError(kCnvErrNone);
    // The skipped-object flag is cleared only for layouts, because only the layout outcome reads
    // it afterwards.
    if (format == Format::Layout)
        state.SetObjectSkipped(false);
    try {
        std::unique_ptr<CMakeUniFile> copy;
        if (MakesCopy(format))
            copy = std::make_unique<CMakeUniFile>(source);
        const std::u16string profilePath = copy ? copy->GetPath() : source;

        // The checks run before the destination is opened, so a rejected source never reaches the
        // CTq3File constructor.
        if (format == Format::Layout && !CheckLayout(profilePath, source))
            return 0;
        if (format == Format::Message && !CheckMessage(source))
            return 0;

        CTq3File file(destination, ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        bool complete = true;
        switch (format) {
        case Format::Bin:
            // The body comes from the source itself, not from the copy.
            WriteBinBody(source, file);
            break;
        case Format::Bmp:
            // When the bitmap writer returns 0, padding and the header are skipped, but the file
            // is still closed.
            complete = WriteBitmapBody(source, file) != 0;
            break;
        case Format::Csv:
            // copy is set here because MakesCopy(Csv) is true. Its IsUnicodeSource result tells
            // the body writer how the source was encoded.
            WriteCsvBody(profilePath, copy->IsUnicodeSource(), file);
            WriteCsvTrailer(source, file);
            break;
        case Format::Layout:
            WriteLayoutBody(profilePath, source, file);
            // A trailer that could not carry the layout bytes sets kCnvErrOther and leaves the
            // header incomplete.
            if (!WriteLayoutTrailer(source, profilePath, file)) {
                SetConverterLastError(kCnvErrOther);
                complete = false;
            }
            break;
        case Format::Message:
            WriteMessageBody(source, file);
            break;
        }
        if (complete) {
            // An odd length gets one zero byte before the header is completed. For example, 1001
            // bytes become 1002.
            if (file.GetLength() % 2 != 0) {
                file.SeekToEnd();
                file.WriteByteValue(0);
            }
            file.CompleteHeader(TypeWordOf(format), source, profilePath);
        }
        file.Close();
    } catch (const FileError&) {
        // A FileError maps to the bitmap-file error only for bitmaps. Every other format, and any
        // other exception, maps to kCnvErrOther.
        state.SetLastError(format == Format::Bmp ? kCnvErrBitmapFile : kCnvErrOther);
        return 0;
    } catch (...) {
        state.SetLastError(kCnvErrOther);
        return 0;
    }

    // A layout that converted without error but skipped an object still returns 0, with
    // kCnvErrObjectSkipped as the reason.
    if (format == Format::Layout && state.GetLastError() == kCnvErrNone && state.GetObjectSkipped()) {
        state.SetLastError(kCnvErrObjectSkipped);
        return 0;
    }
    return state.GetLastError() == kCnvErrNone ? 1 : 0;
}

} // namespace

// Appends the source's file title, cut at its first dot, as counted text, then pads. An odd length
// gets one zero byte, and a length that is a multiple of 256 gets a zero word. For example, 512
// bytes grow to 514, while 510 stays 510.
void WriteCsvTrailer(const std::u16string& source, CTq3File& file)
{
    ConverterFile csv(source, ConverterFile::modeRead | ConverterFile::shareDenyWrite);
    const std::u16string title = CTq3File::CutAtFirstDot(csv.GetFileTitle());
    csv.Close();
    file.SeekToEnd();
    WriteCountedText(file, title);
    const uint64_t length = file.GetLength();
    if (length % 2 != 0)
        file.WriteByteValue(0);
    else if (length % 256 == 0)
        file.WriteWordValue(0);
}

// Appends the source name and the database file name as counted text, then the raw layout bytes,
// preceded by their 32-bit length and twelve zero bytes. The names are written even when the
// source could not be read whole; in that case it returns false and the length and bytes are left
// out.
bool WriteLayoutTrailer(const std::u16string& source, const std::u16string& copyPath, CTq3File& file)
{
    std::vector<uint8_t> layout;
    bool readWhole = false;
    try {
        ConverterFile in(source, ConverterFile::modeRead | ConverterFile::shareDenyWrite);
        const uint64_t length = in.GetLength();
        // A source longer than UINT32_MAX bytes is not read, because Read takes a 32-bit count.
        // readWhole then stays false.
        if (length <= UINT32_MAX) {
            layout.resize(static_cast<size_t>(length));
            readWhole = in.Read(layout.data(), static_cast<uint32_t>(length)) == length;
        }
    } catch (const FileError&) {
        readWhole = false;
    }

    file.SeekToEnd();
    WriteCountedText(file, CTq3File::CutAtFirstDot(ConverterFile::FileNameOf(source)));
    const std::u16string database =
        CTq3File::CutAtFirstDot(ReadProfileText(copyPath, u"Template", u"DatabaseFile"));
    // An absent database is written as one zero word, the same bytes that counted text of length 0
    // would give.
    if (database.empty())
        file.WriteWordValue(0);
    else
        WriteCountedText(file, database);

    if (!readWhole)
        return false;
    file.WriteDwordValue(static_cast<uint32_t>(layout.size()));
    const uint8_t zeros[12] = {};
    file.Write(zeros, sizeof zeros);
    if (!layout.empty())
        file.Write(layout.data(), static_cast<uint32_t>(layout.size()));
    return true;
}

int32_t ConvertBinToTq3(const std::u16string& source, const std::u16string& destination)
{
    return RunTemplateFrame(Format::Bin, source, destination);
}

int32_t ConvertBmpToTq3(const std::u16string& source, const std::u16string& destination)
{
    return RunTemplateFrame(Format::Bmp, source, destination);
}

int32_t ConvertCsvToTq3(const std::u16string& source, const std::u16string& destination)
{
    return RunTemplateFrame(Format::Csv, source, destination);
}

int32_t ConvertLyfToTq3(const std::u16string& source, const std::u16string& destination)
{
    return RunTemplateFrame(Format::Layout, source, destination);
}

int32_t ConvertVmtToTq3(const std::u16string& source, const std::u16string& destination)
{
    return RunTemplateFrame(Format::Message, source, destination);
}

// Clears the last error and reports success without touching either path.
int32_t ConvertTq3ToVmt(const std::u16string& /*source*/, const std::u16string& /*destination*/)
{
    SetConverterLastError(kCnvErrNone);
    return 1;
}

// Replaces everything after the last dot with ".TQ3": "a/b.rpk" gives "a/b.TQ3", and "pkg" gives
// "pkg.TQ3".
std::u16string TemporaryTemplatePath(const std::u16string& package)
{
    const size_t dot = package.rfind(u'.');
    std::u16string path = (dot == std::u16string::npos ? package : package.substr(0, dot)) + u".TQ3";
    // A package that itself ends in ".TQ3" must not be packed from, and then deleted
    // as, its own temporary file.
    if (path == package)
        path += u".TQ3";
    return path;
}

int32_t ConvertLyfToRpk(const std::u16string& source, const std::u16string& package)
{
    // The layout is converted to a temporary TQ3 beside the package, packed, and only then
    // removed.
    const std::u16string temporary = TemporaryTemplatePath(package);
    const int32_t result = ConvertLyfToTq3(source, temporary);
    if (result != 1)
        return result;  // the temporary file stays for inspection
    try {
        // The packing happens while CCnvRpk is constructed; the object is not used afterwards. If
        // packing or removal throws, the result is 0 with kCnvErrOther.
        CCnvRpk pack(temporary, package);
        CFileUtil().Remove(temporary);
    } catch (...) {
        SetConverterLastError(kCnvErrOther);
        return 0;
    }
    return result;
}

int32_t ConvertTq3ToRpk(const std::u16string& source, const std::u16string& package)
{
    // A successful packing leaves the last error as the conversion before it left it.
    try {
        CCnvRpk pack(source, package);
    } catch (...) {
        SetConverterLastError(kCnvErrOther);
        return 0;
    }
    return 1;
}

// Creates the state singleton, resets the language mode and the fonts, enumerates fonts, and loads
// the paper table only outside the second family. Any exception is swallowed, so the result is
// always 1.
int32_t InitializeConverter()
{
    try {
        // Called for its construction, which tells the character conversions the build's family.
        ConverterState::Instance();
        CCnvChar::ResetLanguageMode();
        FontInfo::Reset();
        FontInfo().Enumerate();
        if (!ActiveProfile().IsSecondFamily())
            LoadPaperTable();
    } catch (...) {
        // Initialisation never fails: what could not be loaded stays empty.
    }
    return 1;
}
