// A layout with a 1D and a 2D barcode converted end to end through a loaded build
// (QTRN4537), as the program loads one: the paper table comes from the system
// image's driver folder, and the objects section of the template file is compared
// word for word. A refused barcode and a dropped 2D barcode make the conversion fail
// with their last errors.
#include "BarcodeTestSupport.h"

#include "platform/ConverterExports.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace {

using namespace bctest;

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A paper record of 126 bytes: printable width at 7, id at 20, top margin at 114,
// bottom margin at 121 (words, low byte first); the offset at 5 and all else 0.
Bytes PaperRecord(uint16_t id, uint16_t width, uint16_t top, uint16_t bottom)
{
    Bytes r(126, 0);
    auto put = [&](size_t at, uint16_t v) {
        r[at] = static_cast<uint8_t>(v & 0xFF);
        r[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(7, width);
    put(20, id);
    put(114, top);
    put(121, bottom);
    return r;
}

uint32_t DwordAt(const Bytes& bytes, size_t at)
{
    return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 | uint32_t{bytes.at(at + 2)} << 16 |
           uint32_t{bytes.at(at + 3)} << 24;
}

// Paper 5: 576 dots wide, margins 20 and 40. With Size 576,0 the print area runs
// from y 0 to 576 and x 0 to the largest right edge (500): every rectangle below
// lies inside it.
const std::string kLayoutHead =
    "[Template]\nPrinterID=4537\nPaperID=5\nUnit=203\nSize=576,0\nBarcodeNum=1\n2DBarcodeNum=1\n";

class BarcodeBuildTest : public BarcodeFixture {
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
        BarcodeFixture::SetUp();
        handle_ = ::dlopen((std::string(ZENTAG_BIN_DIR) + "/ConvertDlls/qtrn4537.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle_) << ::dlerror();
        initialize_ = Get<PfnInitialize>("Initialize");
        queryInfo_ = Get<PfnQueryInfo>("QueryInfo");
        convert_ = Get<PfnConvert>("CnvLyfToTq3");
        lastError_ = Get<PfnMvGetLastError>("MvGetLastError");
        ASSERT_TRUE(initialize_ && queryInfo_ && convert_ && lastError_);

        ASSERT_EQ(0, ::mkdir(Path("system").c_str(), 0700));
        ASSERT_EQ(0, ::mkdir(Path("system/drivers").c_str(), 0700));
        Bytes model = {0x1B, 0x69, 0x55, 0x77, 1, 0x00};
        const Bytes paper = PaperRecord(5, 576, 20, 40);
        model.insert(model.end(), paper.begin(), paper.end());
        WriteBytes(Path("system/drivers/TQt4537a.bin"), model);
    }
    void TearDown() override
    {
        if (handle_)
            ::dlclose(handle_);
        BarcodeFixture::TearDown();
    }
    template <class F>
    F Get(const char* name)
    {
        auto f = reinterpret_cast<F>(::dlsym(handle_, name));
        EXPECT_NE(nullptr, f) << name;
        return f;
    }

    // Converts the layout `text` and returns the result; the objects section of the
    // template file goes to `objects`.
    int32_t Convert(const std::string& text, Words& objects)
    {
        const ScopedEnv system("ZENTAG_SYSTEM", Path("system").c_str());
        const ScopedEnv locale("LC_ALL", "C.UTF-8");
        WriteBytes(Path("label.lyf"), Bytes(text.begin(), text.end()));
        initialize_("4537");
        queryInfo_(6, '0', 0);
        const int32_t result = convert_(Path("label.lyf").c_str(), Path("label.tq3").c_str());
        const Bytes file = ReadBytes(Path("label.tq3"));
        if (file.size() >= 148) {
            const uint32_t size = DwordAt(file, 128);
            if (148 + uint64_t{size} <= file.size())
                objects = AsWords(Bytes(file.begin() + 148, file.begin() + 148 + size));
        }
        return result;
    }

    void* handle_ = nullptr;
    PfnInitialize initialize_ = nullptr;
    PfnQueryInfo queryInfo_ = nullptr;
    PfnConvert convert_ = nullptr;
    PfnMvGetLastError lastError_ = nullptr;
};

// The fixed head records of a 1D or 2D barcode: block record with control code 1 and
// the rotation code, line/font record of face class 3.
Words Head(uint16_t rotationCode)
{
    return {0xF721, static_cast<uint16_t>(1 | rotationCode << 3), 0, 0, 0xF722,
            0xF710, 0, 3, 0x0011, 0, 0, 0, 0xF711};
}

TEST_F(BarcodeBuildTest, BarcodesBecomeRecordsOfTheObjectsSection)
{
    Words objects;
    const int32_t result = Convert(kLayoutHead +
                                       "[Barcode1]\nRect=10,100,300,200\nRotate=270\nProtocol=4\nWidth=16\nData=AB\\,1\n"
                                       "[2DBarcode1]\nRect=400,0,500,300\nProtocol=16\nModel=4\nWidth=12\n"
                                       "2DAspect=2\nData=\\d\\aX\n",
                                   objects);
    ASSERT_EQ(1, result) << "last error " << lastError_();
    EXPECT_EQ(0, lastError_());
    const Words expected = Join({
        // turned 270 degrees (rotation code 1): the bars run across the rectangle's
        // width, 290 dots; code 2, width code 4, 4 words, 4 columns: 0x00400882
        Head(1), {0xF709, 0x0882, 0x0040, 290, 0xF70B, 0x41, 0x42, 0x192C, 0x31, 0xF70A},
        {0xF70F},
        // the protocol-16 block of a symbol 300 dots high; "\d\a" is one "|"
        Head(0), {0xF73C, 14, 3, 6, 15, 0, 21, 0, 1, 12, 4, 0, 0, 0, 44, 1, 0x7C, 0x58, 0xF73D},
    });
    EXPECT_EQ(expected, objects);
}

TEST_F(BarcodeBuildTest, RefusedAndDroppedBarcodesFailTheConversion)
{
    struct Case {
        const char* name;
        std::string objects;
        int32_t lastError;
        Words section;
    };
    const std::string bar = "[Barcode1]\nRect=10,100,300,200\nProtocol=6\nData=12\n";
    const std::string symbol = "[2DBarcode1]\nRect=400,0,500,300\nProtocol=12\nModel=0\nData=Z\n";
    for (const Case& c : {
             // two words where code 6 needs three: the record stays without its length and
             // end tag, and the 2D barcode still follows
             Case{"too short", bar + symbol, 17,
                  Join({Head(0), {0xF709, 0x0046, 0x0040, 100, 0xF70B, 0x31, 0x32}, {0xF70F}, Head(0),
                        {0xF734, 10, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0xF735}})},
             // a protocol that no 2D barcode has: its head records stay, nothing else
             Case{"dropped",
                  "[Barcode1]\nRect=10,100,300,200\nProtocol=6\nData=123\n[2DBarcode1]\nRect=400,0,500,300\n"
                  "Protocol=13\nData=Z\n",
                  14,
                  Join({Head(0), {0xF709, 0x0646, 0x0040, 100, 0xF70B, 0x31, 0x32, 0x33, 0xF70A}, {0xF70F},
                        Head(0)})}}) {
        SCOPED_TRACE(c.name);
        Words objects;
        EXPECT_EQ(0, Convert(kLayoutHead + c.objects, objects));
        EXPECT_EQ(c.lastError, lastError_());
        EXPECT_EQ(c.section, objects);
    }
}

} // namespace
