/*
 * Writes the debug-log lines for a refused extension and a short port write; RefuseExtension also
 * returns the code it logs.
 */
#include "common/CommandLogLines.h"

#include "common/DebugLog.h"

ResultCode RefuseExtension(const char* word, const std::string& shown)
{
    // The code is printed with %x, so it appears in hex.
    WriteDebugLog("*ERR - Failed to verify the %s extension (%s). %x", word, shown.c_str(),
                  static_cast<unsigned>(kResultExtensionNotSupported));
    return kResultExtensionNotSupported;
}

void LogShortWrite(uint32_t written, uint32_t expected)
{
    WriteDebugLog("*ERR - Failed to write all data. (Writted=%u, Expected=%u)", written, expected);
}
