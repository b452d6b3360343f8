/*
 * Switching console output to UTF-8 changes nothing here and only reports success.
 */
#include "platform/text/ConsoleCodePage.h"

namespace platform {

bool ConsoleCodePage::SwitchOutputToUtf8() { return true; }

} // namespace platform
