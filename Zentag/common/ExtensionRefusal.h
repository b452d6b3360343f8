#pragma once
// The refusal of a file whose extension does not fit the command, as every command
// logs it.
#include <string>

#include "common/ResultTable.h"

// Logs "*ERR - Failed to verify the <word> extension (<shown>). 6a" and gives
// kResultExtensionNotSupported. `shown` is what the command names the file by: its
// path or its extension.
ResultCode RefuseExtension(const char* word, const std::string& shown);
