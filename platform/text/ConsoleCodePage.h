#pragma once
// The console already speaks UTF-8 here; switching it is a no-op kept so that the
// program's start-up reads as it does where a console has a code page.
namespace platform {

class ConsoleCodePage {
public:
    // Always true.
    static bool SwitchOutputToUtf8();
};

} // namespace platform
