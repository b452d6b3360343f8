/*
 * Holds the converter's process-wide state in one function-local static, created on the first
 * Instance() call. Construction tells the character conversions the build's family. Reset clears
 * the error, the skipped-object flag and each module's cached state.
 */
#include "ConverterState.h"

#include "CnvChar.h"
#include "ConverterSeams.h"
#include "FontInfo.h"
#include "MyIniFile.h"
#include "profiles/BuildProfile.h"

#include "platform/IniFile.h"

ConverterState& ConverterState::Instance()
{
    static ConverterState state;
    return state;
}

ConverterState::ConverterState()
{
    // The family is a build constant; the character conversions learn it once.
    CCnvChar::SetSecondFamily(ActiveProfile().IsSecondFamily());
}

void ConverterState::Reset()
{
    lastError_ = 0;
    objectSkipped_ = false;
    CCnvChar::ResetState();
    FontInfo::Reset();
    CMyIniFile::ResetPaths();
    platform::ForgetProfileCache();
    ResetSeamState();
}
