// One layout converted end to end through a loaded build (QTRN4537), as the program
// loads one: the paper table loaded from the system image's driver folder, a layout
// holding one image, and every byte of the template file. While an object
// converter the layout needs is not part of the build yet, the conversion must say
// so and fail; the test then stops there.
#include "LayoutBodySupport.h"

#include "platform/ConverterExports.h"
#include "platform/FileTime.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

using namespace lyfbody;

constexpr uint64_t kLayoutTimeUtc = 133444736000000000ULL;   // 1700000000 s after 1970

// Runs `call` with standard error going to `file` and returns what was written.
template <class F>
std::string CaptureStderr(const std::string& file, F call)
{
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    call();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    const Bytes text = ReadBytes(file);
    return std::string(text.begin(), text.end());
}

Bytes Ascii(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A 1-bit BMP, every pixel colour 0, the palette black then white.
Bytes BlackBmp(uint32_t width, uint32_t height)
{
    const uint32_t stride = (width + 31) / 32 * 4;
    const uint32_t bits = stride * height;
    return Concat({{'B', 'M'}, Dword(62 + bits), Dword(0), Dword(62), Dword(40), Dword(width), Dword(height),
                   Words({1, 1}), Dword(0), Dword(bits), Dword(2835), Dword(2835), Dword(2), Dword(0),
                   {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, Bytes(bits, 0)});
}

class LayoutBuildTest : public LayoutTest {
protected:
    static void SetUpTestSuite()
    {
        // Initialize lists fonts through fontconfig, which keeps caches for the
        // process; keeping it loaded past the build's unloading keeps the leak
        // checker able to name (and suppress) them.
        static void* const fontconfig = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NODELETE);
        (void)fontconfig;
    }
    void SetUp() override
    {
        LayoutTest::SetUp();
        handle_ = ::dlopen((std::string(ZENTAG_BIN_DIR) + "/ConvertDlls/qtrn4537.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle_) << ::dlerror();
    }
    void TearDown() override
    {
        if (handle_)
            ::dlclose(handle_);
        LayoutTest::TearDown();
    }
    template <class F>
    F Get(const char* name)
    {
        auto f = reinterpret_cast<F>(::dlsym(handle_, name));
        EXPECT_NE(nullptr, f) << name;
        return f;
    }

    void* handle_ = nullptr;
};

TEST_F(LayoutBuildTest, LayoutWithOneImageBecomesATemplateFile)
{
    // The machine: a model data file with paper 5 in the driver folder.
    const ScopedEnv system("ZENTAG_SYSTEM", File("system").c_str());
    const ScopedEnv locale("LC_ALL", "C.UTF-8");   // ANSI code page 1252
    ASSERT_EQ(0, ::mkdir(File("system").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(File("system/drivers").c_str(), 0700));
    const Paper paper{.id = 5, .offset = 0, .width = 576, .top = 20, .bottom = 40, .tag = 3};
    WriteBytes(File("system/drivers/TQt4537a.bin"),
               Concat({{0x1B, 0x69, 0x55, 0x77, 1, 0x00}, PaperRecord(paper)}));

    WriteBytes(File("logo.bmp"), BlackBmp(16, 8));
    const std::string lyf = "[Template]\r\nPrinterID=4537\r\nPaperID=5\r\nUnit=203\r\nSize=576,0\r\nTitle=Ab\r\n"
                            "ImageNum=1\r\n[Image1]\r\nRect=10,10,26,18\r\nImageFile=logo.bmp\r\nAnchor=1\r\n";
    WriteText(File("label.lyf"), lyf);
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, File("label.lyf").c_str(), times, 0));

    auto initialize = Get<PfnInitialize>("Initialize");
    auto queryInfo = Get<PfnQueryInfo>("QueryInfo");
    auto convert = Get<PfnConvert>("CnvLyfToTq3");
    auto lastError = Get<PfnMvGetLastError>("MvGetLastError");
    ASSERT_TRUE(initialize && queryInfo && convert && lastError);
    int32_t result = -1;
    const std::string log = CaptureStderr(File("stderr.txt"), [&] {
        initialize("4537");
        queryInfo(6, '0', 0);
        result = convert(File("label.lyf").c_str(), File("label.tq3").c_str());
    });
    if (log.find("not available in this build") != std::string::npos) {
        EXPECT_EQ(0, result);
        EXPECT_EQ(kCnvErrOther, lastError());
        GTEST_SKIP() << "an object converter is not in this build yet: " << log;
    }
    ASSERT_EQ(1, result) << log;
    EXPECT_EQ(kCnvErrNone, lastError());

    const uint64_t local = platform::UtcToLocalFileTime(kLayoutTimeUtc);
    Bytes body = Concat({
        // sizes: objects, format, images, title; code page 1252; 0
        Dword(28), Dword(84), Dword(52), Dword(4), Words({1252, 0}),
        // objects: the image placeholder's block and line/font records and F723
        Words({0xF721, 1, 0, 0, 0xF722, 0xF710, 0, 0, 0x0011, 0, 0, 0, 0xF711, 0xF723}),
        // format: paper 5, length 17 (the image is 17 dots wide), one object
        Words({5, 17, 0, 1, 0, 0}),
        // the image: x 10 not beyond the top margin 20, height 8, y 576 - 18, width 16;
        // no name, no field, anchor 1, its raster at 268, order 1
        Words({0, 8, 558, 16, 0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
               0x20, 0x20, 0x20, 0x20, 0x20, 0xFFFF, 0x0100}),
        Dword(268), Words({1, 0, 0, 0, 0, 0, 0, 0}),
        // title
        Words({'A', 'b'}),
        // images: two 0 words, then 16 rows (one per image column) of 8 dots packed
        Words({0, 0}),
    });
    for (int row = 0; row < 16; ++row)
        body.insert(body.end(), {0x01, 0xFF, 0x00});
    body = Concat({body, PaperRecord(paper), Dword(static_cast<uint32_t>(local)),
                   Dword(static_cast<uint32_t>(local >> 32)),
                   // trailer: the layout's title, no database, the layout itself
                   Words({5, 'l', 'a', 'b', 'e', 'l', 0}), Dword(static_cast<uint32_t>(lyf.size())), Bytes(12, 0),
                   Ascii(lyf)});
    if (body.size() % 2 != 0)
        body.push_back(0);

    uint16_t checksum = 0;
    for (uint8_t b : body)
        checksum = static_cast<uint16_t>(checksum + b);
    const Bytes header = Concat({{0x90, 0x80, 0x37, 0x45, 0x30, 0x00}, Words({0x0100}), Bytes(6, 0), Words({checksum}),
                                 Dword(static_cast<uint32_t>(body.size())),
                                 Dword(static_cast<uint32_t>(kLayoutTimeUtc)), Dword(static_cast<uint32_t>(kLayoutTimeUtc >> 32)),
                                 Bytes(4, 0), Ascii("label"), Bytes(11, 0), Bytes(16, 0), Bytes(64, 0)});
    ASSERT_EQ(128u, header.size());
    EXPECT_EQ(Concat({header, body}), ReadBytes(File("label.tq3")));
}

} // namespace
