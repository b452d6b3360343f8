// One text layout converted through a loaded 203 dpi build, as the program uses
// one: the objects section of the template file holds the text's block and
// line/font records, its characters, the Num field's marks, a line break with the
// line/font record again and a date/time record; the format section flags the Num
// field.
#include "ObjectsTestFiles.h"

#include "platform/ConverterExports.h"
#include "platform/Paths.h"
#include "platform/TempFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using objtest::Bytes;
using objtest::Join;
using objtest::Words;

uint32_t DwordAt(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

class ObjectsBuildTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Initialize lists fonts through fontconfig, which keeps caches for the
        // process; keeping it loaded past the build's unloading lets the leak
        // checker still name (and suppress) them.
        static void* const fontconfig = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NODELETE);
        (void)fontconfig;
    }
    void SetUp() override
    {
        dir_ = platform::TempDir(platform::CreateUniqueFolder(platform::GetTempFolder(), "lyfobjbuild-"));
        ASSERT_FALSE(dir_.Empty());
        // An empty system image of its own: no model data files, no machine settings.
        if (const char* old = std::getenv("ZENTAG_SYSTEM"))
            oldSystem_ = old;
        ::setenv("ZENTAG_SYSTEM", dir_.Path().c_str(), 1);
        handle_ = ::dlopen((std::string(ZENTAG_BIN_DIR) + "/ConvertDlls/qtrn4537.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle_) << ::dlerror();
    }
    void TearDown() override
    {
        if (handle_)
            ::dlclose(handle_);
        if (oldSystem_.empty())
            ::unsetenv("ZENTAG_SYSTEM");
        else
            ::setenv("ZENTAG_SYSTEM", oldSystem_.c_str(), 1);
    }
    template <class F>
    F Get(const char* name)
    {
        auto f = reinterpret_cast<F>(::dlsym(handle_, name));
        EXPECT_NE(nullptr, f) << name;
        return f;
    }
    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }

    platform::TempDir dir_;
    std::string oldSystem_;
    void* handle_ = nullptr;
};

TEST_F(ObjectsBuildTest, TextLayoutBecomesItsRecords)
{
    auto initialize = Get<PfnInitialize>("Initialize");
    auto queryInfo = Get<PfnQueryInfo>("QueryInfo");
    auto convert = Get<PfnConvert>("CnvLyfToTq3");
    auto lastError = Get<PfnMvGetLastError>("MvGetLastError");
    ASSERT_TRUE(initialize && queryInfo && convert && lastError);

    // The start-up lines of the build go to a file, not the test's output.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int quiet = ::open(Path("stderr.txt").c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    ::dup2(quiet, 2);
    ::close(quiet);
    const int initialized = initialize("4537");
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ASSERT_EQ(1, initialized);
    ASSERT_EQ(1, queryInfo(6, '0', 0));

    objtest::WriteBytes(Path("label.lyf"),
                        objtest::Utf16File("[Template]\nPrinterID=4537\nUnit=203\nTextNum=1\nSize=576,400\n"
                                           "[Text1]\nRect=10,20,300,80\nFont=Letter Gothic,0,0,0,0,0,24,0\n"
                                           "Alignment=2\nLineInterval=50\nTextControl2=5\n"
                                           "Text=Hi{{Num,1,1,7,x}}\\n{{Time,%H:%M,M-30}}\n"));
    ASSERT_EQ(1, convert(Path("label.lyf").c_str(), Path("label.tq3").c_str()));
    EXPECT_EQ(0, lastError());

    const Words lineFont = {0xF710, 24, 1, 0x0011, 0x0001, 24, 0, 0xF711};
    Words date = {0xF750, 0x0020, 1};
    date.insert(date.end(), 19, 0x1420);
    date.insert(date.end(), {0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 30, 0xF751});
    const Words objects = Join({
        {0xF721, 0x0001, 0, 12, 0xF722},
        lineFont,
        {0x1448, 0x1469},                                           // "Hi"
        {0xF760, 0x06F1, 0x1000, 0xF762, 0x1431, 0xF763, 0x1437, 0xF761},
        {0xF70E},
        lineFont,
        date,
    });

    const Bytes tq3 = objtest::ReadBytes(Path("label.tq3"));
    ASSERT_GE(tq3.size(), 148u);
    const uint32_t objectsSize = DwordAt(tq3, 128);
    ASSERT_EQ(objects.size() * 2, objectsSize);
    ASSERT_GE(tq3.size(), 148u + objectsSize + 12 + 72);
    const Words section = objtest::AsWords(Bytes(tq3.begin() + 148, tq3.begin() + 148 + objectsSize));
    EXPECT_EQ(objects, section);

    // The format section: one object, whose record flags its Num field.
    const size_t format = 148 + objectsSize;
    EXPECT_EQ(1, tq3[format + 6] | tq3[format + 7] << 8);
    EXPECT_EQ(1, tq3[format + 12 + 58] | tq3[format + 12 + 59] << 8);
}

} // namespace
