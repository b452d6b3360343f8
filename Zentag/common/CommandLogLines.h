#pragma once
// Debug-log lines that several commands write alike, kept in one place so that their
// texts cannot drift apart.
#include <cstdint>
#include <string>

#include "common/ResultTable.h"

// Logs "*ERR - Failed to verify the <word> extension (<shown>). 6a" and gives
// kResultExtensionNotSupported. `shown` is what the command names the file by: its
// path or its extension.
ResultCode RefuseExtension(const char* word, const std::string& shown);

// Logs "*ERR - Failed to write all data. (Writted=<written>, Expected=<expected>)":
// a port took fewer bytes than it was given.
void LogShortWrite(uint32_t written, uint32_t expected);
