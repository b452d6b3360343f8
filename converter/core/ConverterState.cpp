#include "core/ConverterState.h"

#include "core/MyIniFile.h"

#include "platform/IniFile.h"

ConverterState& ConverterState::Instance()
{
    static ConverterState state;
    return state;
}

void ConverterState::Reset()
{
    lastError_ = 0;
    objectSkipped_ = false;
    CMyIniFile::ResetPaths();
    platform::ForgetProfileCache();
}
