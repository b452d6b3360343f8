// Helpers of the paper table and layout reader tests beyond the shared ones: a
// fixture that opens a layout written as text in a folder of its own.
#pragma once

#include "BmpFile.h"
#include "Bytes.h"
#include "Files.h"
#include "LayoutFiles.h"
#include "PaperRecords.h"
#include "ScopedEnv.h"
#include "SystemImageFolder.h"
#include "TempFolder.h"

#include "layout/reader/LyfFile.h"
#include "core/ConverterState.h"
#include "core/MyIniFile.h"

#include "platform/text/CodePage.h"
#include "platform/text/IniFile.h"
#include "platform/files/Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace lyftest {

using namespace cnvtest;

// A layout written as plain text; the reader is opened on it as on its UTF-16 copy.
class LayoutFixture : public testing::Test {
protected:
    void TearDown() override { ResetConverterState(); }
    // Writes `text` as a new layout file and opens a reader on it.
    CLyfFile Open(const std::string& text, const std::string& name = "")
    {
        const std::string file = name.empty() ? "layout" + std::to_string(++count_) + ".lyf" : name;
        return OpenWrittenLayout(dir.File(file), Ascii(text));
    }

    TempFolder dir{"lyfread-"};

private:
    int count_ = 0;
};

} // namespace lyftest
