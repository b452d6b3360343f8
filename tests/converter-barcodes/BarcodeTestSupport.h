// Helpers of the barcode tests: a private folder per test, a layout written as its
// UTF-16 copy (little-endian with a byte-order mark) and opened with the layout
// reader, a fresh converter state in the Latin mode of code page 1252 with a print
// area the test chooses, and the words a barcode writer puts into a fresh
// template-data file, read back as little-endian pairs of bytes.
#pragma once

#include "CnvChar.h"
#include "ConverterFile.h"
#include "ConverterState.h"
#include "LayoutState.h"
#include "LyfFile.h"
#include "MyIniFile.h"
#include "Tq3File.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace bctest {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// UTF-8 text as UTF-16LE with a byte-order mark, CR LF line ends.
inline Bytes Utf16File(const std::string& utf8)
{
    Bytes out = {0xFF, 0xFE};
    for (const char16_t c : platform::Utf8ToUtf16(utf8)) {
        if (c == u'\n') {
            out.push_back('\r');
            out.push_back(0);
        }
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// Little-endian pairs of bytes as words.
inline Words AsWords(const Bytes& bytes, size_t from = 0)
{
    Words out;
    for (size_t i = from; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
}

inline Words Join(std::initializer_list<Words> parts)
{
    Words out;
    for (const Words& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A layout of one 1D barcode ("Barcode1") or one 2D barcode ("2DBarcode1") with the
// keys given (lines "Key=value\n"), in layout units of 1/`unit` inch.
inline std::string Layout1d(const std::string& keys, int unit = 203)
{
    return "[Template]\nUnit=" + std::to_string(unit) + "\nBarcodeNum=1\n[Barcode1]\n" + keys;
}

inline std::string Layout2d(const std::string& keys, int unit = 203)
{
    return "[Template]\nUnit=" + std::to_string(unit) + "\n2DBarcodeNum=1\n[2DBarcode1]\n" + keys;
}

class BarcodeFixture : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = platform::TempDir(platform::CreateUniqueFolder(platform::GetTempFolder(), "lyfbc-"));
        ASSERT_FALSE(dir_.Empty());
        ConverterState::Instance().Reset();
        SetMode(CCnvChar::Latin, 1252);
        CLayoutState::SetPrintArea(LyfRect{0, 0, 2000, 1500});
    }
    void TearDown() override
    {
        ConverterState::Instance().Reset();
        CMyIniFile::ResetPaths();
        platform::ForgetProfileCache();
    }

    std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
    std::u16string WPath(const std::string& name) const { return platform::Utf8ToUtf16(Path(name)); }

    static void SetMode(CCnvChar::LanguageMode mode, uint16_t codePage = 1252)
    {
        CCnvChar::State().languageMode = mode;
        CCnvChar::State().systemCodePage = codePage;
    }

    // Writes `text` (UTF-8) as a new layout and opens the reader on it.
    CLyfFile Open(const std::string& text)
    {
        const std::string file = "layout" + std::to_string(++count_) + ".lyf";
        WriteBytes(Path(file), Utf16File(text));
        platform::ForgetProfileCache();
        return CLyfFile(WPath(file), WPath(file));
    }

    // The words `write` puts into a fresh template-data file.
    Words Written(const std::function<void(CTq3File&)>& write)
    {
        const std::string file = "out" + std::to_string(++count_) + ".tq3";
        {
            CTq3File tq3(WPath(file), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
            write(tq3);
            tq3.Close();
        }
        return AsWords(ReadBytes(Path(file)));
    }

    static bool Skipped() { return ConverterState::Instance().GetObjectSkipped(); }
    static int32_t LastError() { return ConverterState::Instance().GetLastError(); }

private:
    platform::TempDir dir_;
    int count_ = 0;
};

} // namespace bctest
