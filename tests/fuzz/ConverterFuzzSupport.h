#pragma once
// The converter's side of the fuzz targets: one conversion of the input, written to
// a file of the given name, through a narrow export, with the message boxes kept
// off the output, a fixed font list and a system image whose model data file holds
// papers 1 to 5 of the build 4537. The converter is started as the program starts
// it (Initialize loads the paper table, QueryInfo sets the language); without that
// a layout stops at its paper check before any of its objects is read.
#include "FuzzSupport.h"

#include "PaperRecords.h"

#include "text/FontInfo.h"
#include "core/IMessageSink.h"
#include "core/MessageSink.h"

#include "converter/api/ConverterExports.h"
#include "platform/text/IFontList.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport {

class QuietSink : public IMessageSink {
public:
    void Show(std::u16string_view) override {}
};

class OneFontList : public platform::IFontList {
public:
    void Enumerate(const std::function<bool(const platform::FontFace&)>& onFace) override
    {
        onFace(platform::FontFace{u"Sans", 0x20});
    }
};

// The model data file of the build, in the system image's driver folder.
inline constexpr const char* kModelDataFile = "drivers/TQt4537a.bin";

// Starts the converter as the program does once it has loaded a build.
inline void StartConverter()
{
    if (Initialize("4537") == 0 || QueryInfo(6, '0', 0) == 0) Fail("the converter did not start");
}

// Sets up the process once; `model` false leaves the model data file to the target.
inline void PrepareConverter(bool model = true)
{
    static const bool done = [model] {
        static QuietSink sink;
        static OneFontList fonts;
        MessageSink::Set(&sink);
        FontInfo::SetSource(&fonts);
        setenv("ZENTAG_SYSTEM", Folder().c_str(), 1);
        std::filesystem::create_directories(Folder() + "/drivers");
        if (!model) return true;
        std::vector<cnvtest::Paper> papers;
        for (uint16_t id = 1; id <= 5; ++id)
            papers.push_back(cnvtest::Paper{.id = id, .offset = 0, .width = 576, .top = 20, .bottom = 40, .tag = 3});
        const cnvtest::Bytes file = cnvtest::ModelFile(papers);
        WriteFile(kModelDataFile, file.data(), file.size());
        StartConverter();
        return true;
    }();
    (void)done;
}

// Writes the input as `name` and converts it with `convert` into "out.tq3".
inline int32_t Convert(int32_t (*convert)(const char*, const char*), const std::string& name, const uint8_t* data,
                       size_t size)
{
    PrepareConverter();
    const std::string source = WriteFile(name, data, size);
    return convert(source.c_str(), (Folder() + "/out.tq3").c_str());
}

} // namespace fuzzsupport
