/*
 * Logs the refused extension with its result code in hex and returns that same code.
 */
#include "common/ExtensionRefusal.h"

#include "common/DebugLog.h"

ResultCode RefuseExtension(const char* word, const std::string& shown)
{
    WriteDebugLog("*ERR - Failed to verify the %s extension (%s). %x", word, shown.c_str(),
                  static_cast<unsigned>(kResultExtensionNotSupported));
    return kResultExtensionNotSupported;
}
