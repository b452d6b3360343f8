// Message files through two model builds loaded as the program loads them: one of
// each family, initialised and told the language, then converting. The header
// carries the build's codes, a file for the other build is refused, and on a
// Cyrillic system only the second family passes Cyrillic through.
#include "MessageTestSupport.h"

#include "CaptureStderr.h"
#include "ConverterBuild.h"

#include "converter/api/ConverterExports.h"

namespace {

using namespace msgtest;

struct Build {
    const char* code;
    const char* otherCode; // another build's code string
    uint8_t series;
    uint8_t model;
    bool secondFamily;
};

const Build kBuilds[] = {
    {"4537", "4336", 0x37, 0x45, false},
    {"4336", "4537", 0x36, 0x43, true},
};

void PrintTo(const Build& b, std::ostream* os) { *os << "qtrn" << b.code; }

class VmtBuildsTest : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib_.Loaded()) << lib_.Error();
        initialize_ = lib_.Get<PfnInitialize>("Initialize");
        queryInfo_ = lib_.Get<PfnQueryInfo>("QueryInfo");
        vmtToTq3_ = lib_.Get<PfnConvert>("CnvVmtToTq3");
        vmtToTq3W_ = lib_.Get<PfnConvertW>("CnvVmtToTq3W");
        lastError_ = lib_.Get<PfnMvGetLastError>("MvGetLastError");
        ASSERT_TRUE(initialize_ && queryInfo_ && vmtToTq3_ && vmtToTq3W_ && lastError_);
    }

    void Prepare(char language)
    {
        CaptureStderr(dir_.File("stderr.txt"), [&] { ASSERT_EQ(1, initialize_(GetParam().code)); });
        ASSERT_EQ(1, queryInfo_(6, language, 0));
    }

    std::string MessageHead() const { return std::string("[Message]\r\nPrinterID=") + GetParam().code + "\r\n"; }

    ConverterBuild lib_{GetParam().code};
    TempFolder dir_{"cnvmsg-"};
    PfnInitialize initialize_ = nullptr;
    PfnQueryInfo queryInfo_ = nullptr;
    PfnConvert vmtToTq3_ = nullptr;
    PfnConvertW vmtToTq3W_ = nullptr;
    PfnMvGetLastError lastError_ = nullptr;
};

TEST_P(VmtBuildsTest, MessageFileBecomesATemplateFileOfThisBuild)
{
    const Build& b = GetParam();
    const ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    Prepare('0');
    WriteBytes(dir_.File("Shop.vmt"),
               Ascii(MessageHead() + "[MsgData2]\r\nSelected=1\r\nPrintMsg=Hi\r\nDispMsg=Hi\r\n"));

    ASSERT_EQ(1, vmtToTq3_(dir_.File("Shop.vmt").c_str(), dir_.File("Shop.tq3").c_str()));
    EXPECT_EQ(0, lastError_());
    const Bytes tq3 = ReadBytes(dir_.File("Shop.tq3"));
    ASSERT_EQ(128u + 1642u, tq3.size());
    EXPECT_EQ(Hex({0x90, 0x80, b.series, b.model, 0x30, 0x00, 0x00, 0x09}), Hex(Slice(tq3, 0, 8)));
    EXPECT_EQ(Hex({0x9D, 0x01}), Hex(Slice(tq3, 14, 2))); // 10 + 1 + 4 + 48 14 69 14 + 4 + 48 69
    EXPECT_EQ(1642u, DwordAt(tq3, 16));
    EXPECT_EQ(Hex(Concat({Ascii("Shop"), Bytes(12, 0)})), Hex(Slice(tq3, 32, 16)));
    EXPECT_EQ(Hex(Concat({Word(10), MessageRecord(0, {}, {}), MessageRecord(1, {0x1448, 0x1469}, {0x48, 0x69}),
                          Bytes(8 * 164, 0)})),
              Hex(Slice(tq3, 128, 1642)));

    // A message file written for the other build makes no template file.
    WriteBytes(dir_.File("Other.vmt"),
               Ascii(std::string("[Message]\r\nPrinterID=") + b.otherCode + "\r\n[MsgData1]\r\nSelected=1\r\n"));
    EXPECT_EQ(0, vmtToTq3_(dir_.File("Other.vmt").c_str(), dir_.File("Other.tq3").c_str()));
    EXPECT_EQ(11, lastError_());
    EXPECT_FALSE(PathExists(dir_.File("Other.tq3")));
}

TEST_P(VmtBuildsTest, CyrillicTextFollowsTheFamily)
{
    const Build& b = GetParam();
    const ScopedEnv locale("LC_ALL", "ru_RU.UTF-8");
    Prepare('0');
    // "ЖA" in code page 1251, in a file named "Жук.vmt".
    const std::string name = "\xD0\x96\xD1\x83\xD0\xBA";
    WriteBytes(dir_.File(name + ".vmt"), Concat({Ascii(MessageHead() + "[MsgData1]\r\nPrintMsg="),
                                                 {0xC6, 0x41},
                                                 Ascii("\r\nDispMsg="),
                                                 {0xC6, 0x41},
                                                 Ascii("\r\n")}));

    ASSERT_EQ(1, vmtToTq3_(dir_.File(name + ".vmt").c_str(), dir_.File(name + ".tq3").c_str()));
    const Bytes tq3 = ReadBytes(dir_.File(name + ".tq3"));
    ASSERT_EQ(128u + 1642u, tq3.size());
    // The second family passes the letter through as its own code and writes the
    // title in 1251; the first family knows 1252 only.
    const Words print = b.secondFamily ? Words{0x0416, 0x1441} : Words{0x143F, 0x1441};
    const Bytes title = b.secondFamily ? Bytes{0xC6, 0xF3, 0xEA, 0x00} : Bytes{0x3F, 0x3F, 0x3F, 0x00};
    EXPECT_EQ(Hex(MessageRecord(0, print, {0x20, 0x41})), Hex(Slice(tq3, MessageOffset(1), 164)));
    EXPECT_EQ(Hex(title), Hex(Slice(tq3, 32, 4)));
}

TEST_P(VmtBuildsTest, JapaneseOnACyrillicSystemKeepsItsDisplayCodes)
{
    const Build& b = GetParam();
    const ScopedEnv locale("LC_ALL", "ru_RU.UTF-8");
    Prepare('1');
    const std::u16string head = u"[Message]\r\nPrinterID=" + platform::Utf8ToUtf16(b.code) + u"\r\n";
    WriteBytes(dir_.File("jp.vmt"), Utf16File(head + u"[MsgData1]\r\nPrintMsg=\u30A2A\r\nDispMsg=\u30AC\u30A2\r\n"));

    ASSERT_EQ(1, vmtToTq3W_(dir_.WideFile("jp.vmt").c_str(), dir_.WideFile("jp.tq3").c_str()));
    const Bytes tq3 = ReadBytes(dir_.File("jp.tq3"));
    ASSERT_EQ(128u + 1642u, tq3.size());
    // ア is passed through by the second family, converted to JIS by the first;
    // both show ガア on the display.
    const Words print = b.secondFamily ? Words{0x30A2, 0x1441} : Words{0x2522, 0x1441};
    EXPECT_EQ(Hex(MessageRecord(0, print, {0xB6, 0xDE, 0xB1})), Hex(Slice(tq3, MessageOffset(1), 164)));
}

INSTANTIATE_TEST_SUITE_P(Builds, VmtBuildsTest, ::testing::ValuesIn(kBuilds), BuildCaseName());

} // namespace
