#include "frame/ConversionFrame.h"

#include "bitmap/CnvBin.h"
#include "bitmap/CnvBmp.h"
#include "csv/CnvCsv.h"
#include "layout/CnvLyf.h"
#include "layout/reader/ModelDataFile.h"
#include "layout/reader/PaperTbl.h"
#include "message/CnvVmt.h"
#include "message/VmtFile.h"
#include "writers/CnvRpk.h"
#include "writers/Tq3File.h"
#include "text/CnvChar.h"
#include "text/FontInfo.h"
#include "core/ConverterError.h"
#include "core/ConverterState.h"
#include "core/MakeUniFile.h"
#include "core/MyIniFile.h"
#include "core/WholeFileRead.h"
#include "profiles/BuildProfile.h"
#include "profiles/ProfileText.h"

#include "platform/text/CodePage.h"
#include "api/ConverterExports.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFile.h"

#include <memory>
#include <vector>

namespace {

enum class Format { Bin, Bmp, Csv, Layout, Message };

uint16_t TypeWordOf(Format format)
{
    switch (format) {
    case Format::Bin:
        return CTq3File::kTypeRawData;
    case Format::Bmp:
        return CTq3File::kTypeBitmap;
    case Format::Csv:
        return CTq3File::kTypeCsv;
    case Format::Layout:
        return CTq3File::kTypeLayout;
    case Format::Message:
        return CTq3File::kTypeMessage;
    }
    return 0;
}

// The layout's readers read its UTF-16 copy. The copy of a raw-data or CSV source
// would be read only by the header's profile lookup and the CSV reader, which read
// the source itself as its copy would read (a copy of a large source costs more
// than all the rest of the conversion).
bool MakesCopy(Format format) { return format == Format::Layout; }
bool ReadsSourceAsCopy(Format format) { return format == Format::Bin || format == Format::Csv; }

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

// PrinterID against the build's code string, without regard to case (an absent key
// reads as empty and differs).
bool IsThisBuildsPrinterId(const std::u16string& id)
{
    const std::u16string_view code = ActiveProfile().codeString;
    if (id.size() != code.size()) return false;
    for (size_t i = 0; i < id.size(); ++i)
        if (FoldAscii(id[i]) != FoldAscii(code[i])) return false;
    return true;
}

// The checks before a layout's template file is created: at least one object, the
// layout written for this build, a scale to measure it in and a paper to lay it out
// on. Without the last two every position, size and length would come out as 0 or
// -1, a template that is not the layout.
bool CheckLayout(const std::u16string& copyPath, const std::u16string& source)
{
    CMyIniFile ini(copyPath, source);
    bool anyObject = false;
    for (const char16_t* key : {u"BarcodeNum", u"ImageNum", u"2DBarcodeNum", u"TextNum"}) {
        int32_t count = -1; // a value that is not a number reads -1 and counts as present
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
    int32_t unit = 0; // absent, or not a number
    ini.GetInt(u"Template", u"Unit", unit);
    // The second family computes its paper from the layout; the first needs its
    // model data.
    const bool noPaper = !ActiveProfile().IsSecondFamily() && CPaperTbl::GetEntryCount() == 0;
    if (unit <= 0 || noPaper) {
        SetConverterLastError(kCnvErrOther);
        return false;
    }
    return true;
}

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

void WriteCountedText(CTq3File& file, const std::u16string& text)
{
    file.WriteWordValue(static_cast<uint16_t>(text.size()));
    for (char16_t unit : text) file.WriteWordValue(static_cast<uint16_t>(unit));
}

int32_t RunTemplateFrame(Format format, const std::u16string& source, const std::u16string& destination)
{
    ConverterState& state = ConverterState::Instance();
    state.lastError = kCnvErrNone;
    if (format == Format::Layout) state.objectSkipped = false;
    try {
        std::unique_ptr<CMakeUniFile> copy;
        if (MakesCopy(format)) copy = std::make_unique<CMakeUniFile>(source);
        std::u16string profilePath = copy ? copy->GetPath() : source;
        if (ReadsSourceAsCopy(format) && CMakeUniFile::Probe(source) == CMakeUniFile::Source::None)
            profilePath.clear(); // as when no copy is made

        if (format == Format::Layout && !CheckLayout(profilePath, source)) return 0;
        if (format == Format::Message && !CheckMessage(source)) return 0;

        CTq3File file(destination, ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        bool complete = true;
        // The header names the database of the source's template section, read as a
        // profile; a CSV database that surely has none is not read again for it.
        std::u16string sectionsPath = profilePath;
        switch (format) {
        case Format::Bin: {
            // The body comes from the source itself; so does the header's database
            // name when the body's bytes tell it.
            CCnvBin bin(source, file);
            std::u16string database;
            if (!sectionsPath.empty() && bin.DatabaseName(database)) file.SetDatabaseName(database);
            break;
        }
        case Format::Bmp:
            complete = WriteBitmapTemplate(source, file) != 0;
            break;
        case Format::Csv:
            if (!ConvertCsvDatabase(profilePath, file)) sectionsPath.clear();
            WriteCsvTrailer(source, file);
            break;
        case Format::Layout:
            WriteLayoutTemplate(profilePath, source, file);
            if (!WriteLayoutTrailer(source, profilePath, file)) {
                SetConverterLastError(kCnvErrOther);
                complete = false;
            }
            break;
        case Format::Message: {
            CVmtFile vmt(source);
            const CCnvVmt message(vmt, file);
            break;
        }
        }
        if (complete) {
            if (file.GetLength() % 2 != 0) {
                file.SeekToEnd();
                file.WriteByteValue(0);
            }
            file.CompleteHeader(TypeWordOf(format), source, sectionsPath);
        }
        file.Close();
    } catch (const FileError&) {
        state.lastError = format == Format::Bmp ? kCnvErrBitmapFile : kCnvErrOther;
        return 0;
    } catch (...) {
        state.lastError = kCnvErrOther;
        return 0;
    }

    if (format == Format::Layout && state.lastError == kCnvErrNone && state.objectSkipped) {
        state.lastError = kCnvErrObjectSkipped;
        return 0;
    }
    return state.lastError == kCnvErrNone ? 1 : 0;
}

} // namespace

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

bool WriteLayoutTrailer(const std::u16string& source, const std::u16string& copyPath, CTq3File& file)
{
    std::vector<uint8_t> layout;
    const bool readWhole = ReadWholeConverterFile(source, UINT32_MAX, [&](uint64_t length) {
                               layout.resize(static_cast<size_t>(length));
                               return layout.data();
                           }).status == WholeFileRead::Status::Read;

    file.SeekToEnd();
    WriteCountedText(file, CTq3File::CutAtFirstDot(ConverterFile::FileNameOf(source)));
    const std::u16string database = CTq3File::CutAtFirstDot(ReadProfileText(copyPath, u"Template", u"DatabaseFile"));
    if (database.empty())
        file.WriteWordValue(0);
    else
        WriteCountedText(file, database);

    if (!readWhole) return false;
    file.WriteDwordValue(static_cast<uint32_t>(layout.size()));
    const uint8_t zeros[12] = {};
    file.Write(zeros, sizeof zeros);
    if (!layout.empty()) file.Write(layout.data(), static_cast<uint32_t>(layout.size()));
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

int32_t ConvertTq3ToVmt(const std::u16string& /*source*/, const std::u16string& /*destination*/)
{
    SetConverterLastError(kCnvErrNone);
    return 1;
}

int32_t ConvertLyfToRpk(const std::u16string& source, const std::u16string& package)
{
    // The template file is made in a folder of its own, made exclusively: no name
    // derived from the package can meet a file of the user's (or one planted by
    // someone else). The folder goes with the file, whatever the outcome.
    const platform::TempDir folder(platform::CreateUniqueFolder(platform::GetTempFolder(), "zentag-cnv-"));
    if (folder.Empty()) {
        SetConverterLastError(kCnvErrOther);
        return 0;
    }
    const std::u16string temporary = platform::Utf8ToUtf16(folder.Path()) + u"/layout.TQ3";
    const int32_t result = ConvertLyfToTq3(source, temporary);
    if (result != 1) return result;
    try {
        CCnvRpk pack(temporary, package);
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

int32_t InitializeConverter()
{
    try {
        CCnvChar::ResetLanguageMode();
        FontInfo::StartAfresh();
        if (!ActiveProfile().IsSecondFamily()) LoadModelDataFiles();
    } catch (...) {
        // Initialisation never fails: what could not be loaded stays empty.
    }
    return 1;
}
