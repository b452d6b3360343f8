// Converts 1 MB of UTF-16 text to printer character codes in each language mode
// and prints the time taken. Run by hand (build target cnvchar_bench); the numbers
// are for comparison between versions, not a pass/fail test.
#include "text/CnvChar.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::u16string MakeText(size_t units)
{
    const std::u16string sample = u"Label 0042 Größe 12,5 € — あいうえお漢字テスト ｱｲｳ 中文标签 Кириллица \t\r\n";
    std::u16string text;
    text.reserve(units);
    while (text.size() < units) text += sample;
    text.resize(units);
    return text;
}

} // namespace

int main()
{
    const std::u16string text = MakeText(512 * 1024); // 1 MB of UTF-16
    struct Mode {
        const char* name;
        int32_t mode;
        uint16_t codePage;
        bool secondFamily;
    };
    const Mode modes[] = {
        {"Latin 1252", CCnvChar::Latin, 1252, false},
        {"Latin 1250", CCnvChar::Latin, 1250, false},
        {"Latin 1251 (second family)", CCnvChar::Latin, 1251, true},
        {"Japanese", CCnvChar::Japanese, 932, false},
        {"Chinese", CCnvChar::Chinese, 936, false},
    };
    const CCnvChar cnv;
    for (const Mode& m : modes) {
        CCnvChar::SetSecondFamily(m.secondFamily);
        CCnvChar::State().languageMode = m.mode;
        CCnvChar::State().systemCodePage = m.codePage;
        uint16_t warm = 0;
        cnv.ToPrinterCode(u'A', warm); // builds the code page's tables
        const auto start = std::chrono::steady_clock::now();
        uint32_t sum = 0;
        for (char16_t unit : text) {
            uint16_t code = 0;
            cnv.ToPrinterCode(unit, code);
            sum += code;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-28s %8.2f ms  %7.1f MB/s  (checksum %08x)\n", m.name, ms, 1.0 / (ms / 1000.0), sum);
    }
    return 0;
}
