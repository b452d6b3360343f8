// A fixture of the image-object and second-family layout tests: every test starts
// and ends with the converter's state as after loading. Needs the converter core.
#pragma once

#include "BmpFile.h"
#include "Bytes.h"
#include "Files.h"
#include "LayoutFiles.h"
#include "TempFolder.h"

#include "core/ConverterState.h"
#include "layout/reader/LayoutState.h"
#include "layout/reader/LyfFile.h"
#include "core/MyIniFile.h"

#include "platform/text/CodePage.h"
#include "platform/text/IniFile.h"
#include "platform/files/Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace imgtest {

using namespace cnvtest;

// Every test in a folder of its own, with the layout reader opened on layouts
// written as plain text (the reader takes an ANSI profile as it takes the copy).
class ImagesFixture : public TempFolderTest {
protected:
    ImagesFixture() : TempFolderTest("cnvimg-") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempFolderTest::SetUp());
        ResetConverterState();
    }
    void TearDown() override { ResetConverterState(); }

    // Writes `text` as the layout `name` and opens the reader on it.
    CLyfFile OpenLayout(const std::string& text, const std::string& name = "layout.lyf")
    {
        return OpenWrittenLayout(File(name), Ascii(text));
    }
};

} // namespace imgtest
