#include "core/ConverterState.h"

#include "text/CnvChar.h"
#include "frame/ConverterSeams.h"
#include "text/FontInfo.h"
#include "core/MyIniFile.h"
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
