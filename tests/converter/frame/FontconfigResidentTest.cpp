// A converter build is loaded for one conversion and unloaded after it. It opens
// fontconfig only when a conversion reads the font list (a layout's text font): a
// conversion that reads none, such as a CSV database's, leaves it unopened. Once
// opened, fontconfig must stay loaded after the build is gone: its process-wide
// caches stay reachable (and nameable by the leak checker) and the next load of a
// build shares them.
#include "Bytes.h"
#include "Files.h"
#include "PaperRecords.h"
#include "SystemImageFolder.h"
#include "TempFolder.h"
#include "platform/process/SharedLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kFontconfig = "libfontconfig.so.1";

// Whether the process holds the library `path` now, without loading it.
bool Resident(const std::string& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

bool FontconfigLoaded() { return Resident(kFontconfig); }

// Loads the build, initialises it, converts `source` with the export `convert` into
// `destination` and unloads the build again.
void ConvertWithBuild(const char* convert, const std::string& source, const std::string& destination)
{
    const std::string path = std::string(ZENTAG_BIN_DIR) + "/ConvertDlls/qtrn4537.so";
    platform::SharedLibrary build(path);
    ASSERT_TRUE(build.IsLoaded()) << build.Cause();
    using Initialize = int32_t (*)(const char*);
    using Convert = int32_t (*)(const char*, const char*);
    Initialize initialize = nullptr;
    Convert conversion = nullptr;
    ASSERT_TRUE(build.Bind("Initialize", initialize) && build.Bind(convert, conversion)) << build.Cause();
    // The build's messages go to standard error; they are not what is tested here.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 2);
    ::close(null);
    const int32_t initialised = initialize("4537");
    const int32_t converted = conversion(source.c_str(), destination.c_str());
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(initialised, 1);
    EXPECT_EQ(converted, 1) << convert << " " << source;
    build.Unload();
    EXPECT_FALSE(Resident(path)) << "the build stays loaded";
}

TEST(FontconfigResident, OpenedOnlyByAConversionThatReadsTheFontsAndKeptAfterTheBuildIsUnloaded)
{
    ASSERT_FALSE(FontconfigLoaded()) << "this test binary must not bring fontconfig in itself";
    const cnvtest::TempFolder folder("fontconfig-resident");
    const cnvtest::SystemImageFolder system(folder.File("system"));
    const cnvtest::Paper paper{.id = 1, .offset = 0, .width = 576, .top = 20, .bottom = 40, .tag = 3};
    ASSERT_NO_FATAL_FAILURE(system.AddDriverFile("TQt4537a.bin", cnvtest::ModelFile({paper}, "", 0x00)));

    cnvtest::WriteText(folder.File("goods.csv"), "code,name\r\nA1,tea\r\n");
    ConvertWithBuild("CnvCsvToTq3", folder.File("goods.csv"), folder.File("goods.tq3"));
    EXPECT_FALSE(FontconfigLoaded());

    cnvtest::WriteText(folder.File("label.lyf"),
                       "[Template]\r\nPrinterID=4537\r\nPaperID=1\r\nUnit=203\r\n"
                       "Size=576,0\r\nTextNum=1\r\n[Text1]\r\nRect=10,10,200,100\r\n"
                       "Text=A\r\nFont=Orlen Book,0,0,0,0,0,30,0\r\n");
    ConvertWithBuild("CnvLyfToTq3", folder.File("label.lyf"), folder.File("label.tq3"));
    EXPECT_TRUE(FontconfigLoaded());
    // A second build loaded and unloaded meets the same fontconfig.
    ConvertWithBuild("CnvLyfToTq3", folder.File("label.lyf"), folder.File("label.tq3"));
    EXPECT_TRUE(FontconfigLoaded());
}

} // namespace
