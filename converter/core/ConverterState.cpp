#include "core/ConverterState.h"

#include "platform/text/IniFile.h"

ConverterState& ConverterState::Instance()
{
    static ConverterState state;
    return state;
}

void ResetConverterState()
{
    ConverterState::Instance() = ConverterState{};
    // Not state but a memo of the files read, keyed by their identity and time: a
    // test that rewrites a layout within one clock tick must not read the old one.
    platform::ForgetProfileCache();
}
