#pragma once
// The user's settings file Tarvell/Zentag/Zentag_Settings.json under the local
// application-data folder: one JSON object with the numbers usb_timeout (ms) and
// SNMPTryCount. Nothing is cached: each call reads or writes the file anew. Keys the
// program does not know, and the order of an existing file, are kept on rewrite.
#include <string>

#include "common/CJsonPtr.h"

inline constexpr unsigned kDefaultUsbTimeoutMs = 5000;
inline constexpr int kDefaultSnmpTryCount = 2;

// The settings file's path, empty when the application-data folder is unknown.
std::string GetSettingsPath();

// The parsed file, or null when it is missing, unreadable, not JSON or its root is
// not an object (the last two are logged). A file that is not a regular one (a link
// to one is), is larger than a few megabytes or cannot be read is read as missing
// and named on standard error (platform/files/OwnFile.h). The caller owns the result.
cJSON* LoadSettings();

// A new object holding usb_timeout 5000 and SNMPTryCount 2, in this order; null on
// failure (logged).
cJSON* CreateDefaultSettings();

// Writes the object with cJSON's formatted printer into a new file beside the
// settings file and renames it over that (keeping its mode and owner); creates
// the missing folders first. False on failure (logged); the file is then as it was.
bool SaveSettings(cJSON* settings);

// Store one value, starting from the file or, when it is unusable, the defaults.
// The whole store holds the flock of Zentag_Settings.json.lock beside the file, so
// concurrent stores keep each other's values.
bool SetUsbTimeout(unsigned ms);
bool SetSnmpTryCount(unsigned count);

// The stored SNMPTryCount (exact key, a number, fraction dropped), else 2.
int GetSnmpTryCount();
