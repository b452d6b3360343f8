// Helpers of the barcode tests beyond the shared ones: layouts of one barcode, and
// a fixture with a private folder per test, a layout written as its UTF-16 copy
// (little-endian with a byte-order mark) and opened with the layout reader, a fresh
// converter state in the Latin mode of code page 1252 with a print area the test
// chooses, and the words a barcode writer puts into a fresh template-data file.
#pragma once

#include "Bytes.h"
#include "Files.h"
#include "LayoutFiles.h"
#include "TempFolder.h"
#include "Utf16.h"

#include "text/CnvChar.h"
#include "core/ConverterFile.h"
#include "core/ConverterState.h"
#include "layout/reader/LayoutState.h"
#include "layout/reader/LyfFile.h"
#include "core/MyIniFile.h"
#include "writers/Tq3File.h"

#include "platform/text/IniFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace bctest {

using namespace cnvtest;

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

class BarcodeFixture : public TempFolderTest {
protected:
    BarcodeFixture() : TempFolderTest("lyfbc-") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempFolderTest::SetUp());
        ResetConverterState();
        SetMode(CCnvChar::Latin, 1252);
        CLayoutState::SetPrintArea(LyfRect{0, 0, 2000, 1500});
    }
    void TearDown() override { ResetConverterState(); }

    static void SetMode(CCnvChar::LanguageMode mode, uint16_t codePage = 1252)
    {
        CCnvChar::State().languageMode = mode;
        CCnvChar::State().systemCodePage = codePage;
    }

    // Writes `text` (UTF-8) as a new layout and opens the reader on it.
    CLyfFile Open(const std::string& text)
    {
        const std::string file = "layout" + std::to_string(++count_) + ".lyf";
        return OpenWrittenLayout(File(file), Utf16CrLfFile(text));
    }

    // The words `write` puts into a fresh template-data file.
    Words Written(const std::function<void(CTq3File&)>& write)
    {
        const std::string file = "out" + std::to_string(++count_) + ".tq3";
        {
            CTq3File tq3(WideFile(file), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
            write(tq3);
            tq3.Close();
        }
        return AsWords(ReadBytes(File(file)));
    }

    static bool Skipped() { return ConverterState::Instance().objectSkipped; }
    static int32_t LastError() { return ConverterState::Instance().lastError; }

private:
    int count_ = 0;
};

} // namespace bctest
