// A fixture of the character conversions' tests: the family, language mode and
// code page that a test sets, and the state as after loading again at its end.
// Needs the converter core.
#pragma once

#include "core/ConverterState.h"
#include "text/CnvChar.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace cnvtest {

enum Family { First, Second };

class CharacterCodesTest : public ::testing::Test {
protected:
    void TearDown() override { ResetConverterState(); }

    static void Set(Family family, int32_t mode, uint16_t codePage)
    {
        CCnvChar::SetSecondFamily(family == Second);
        CCnvChar::State().languageMode = mode;
        CCnvChar::State().systemCodePage = codePage;
    }
};

} // namespace cnvtest
