// The fixture of the layout object tests: a private folder per test, a layout
// written as its UTF-16 copy and opened with the layout reader, a font list the
// test chooses, a language mode set for the test, and the words a step writes into
// a fresh template-data file.
#pragma once

#include "Bytes.h"
#include "Files.h"
#include "LayoutFiles.h"
#include "TempFolder.h"
#include "Utf16.h"

#include "text/CnvChar.h"
#include "core/ConverterFile.h"
#include "core/ConverterState.h"
#include "text/FontInfo.h"
#include "layout/reader/LyfFile.h"
#include "core/MyIniFile.h"
#include "writers/Tq3File.h"

#include "platform/text/IFontList.h"
#include "platform/text/IniFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace objtest {

using namespace cnvtest;

class FakeFontList : public platform::IFontList {
public:
    void Enumerate(const std::function<bool(const platform::FontFace&)>& onFace) override
    {
        for (const auto& face : faces)
            if (!onFace(face)) break;
    }
    std::vector<platform::FontFace> faces;
};

class ObjectsFixture : public TempFolderTest {
protected:
    ObjectsFixture() : TempFolderTest("lyfobj-") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempFolderTest::SetUp());
        ResetConverterState();
        CCnvChar::State().systemCodePage = 1252;
        FontInfo::SetSource(&fonts_);
    }
    void TearDown() override { ResetConverterState(); }

    // The system's fonts as the test lists them.
    void SetFonts(std::vector<platform::FontFace> faces)
    {
        fonts_.faces = std::move(faces);
        FontInfo::StartAfresh();
        FontInfo().Enumerate();
    }

    void SetMode(CCnvChar::LanguageMode mode, uint16_t codePage = 1252)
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

    // The words `write` puts into a fresh template-data file from byte `at` on (the
    // file is positioned there first, the bytes before are not looked at).
    Words Written(const std::function<void(CTq3File&)>& write, uint64_t at = 0)
    {
        const std::string file = "out" + std::to_string(++count_) + ".tq3";
        {
            CTq3File tq3(WideFile(file), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
            tq3.Seek(static_cast<int64_t>(at), ConverterFile::begin);
            write(tq3);
            tq3.Close();
        }
        return AsWords(ReadBytes(File(file)), static_cast<size_t>(at));
    }

private:
    FakeFontList fonts_;
    int count_ = 0;
};

} // namespace objtest
