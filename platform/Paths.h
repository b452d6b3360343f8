#pragma once
// Well-known folders of the user and path joining. Folders are returned without a
// trailing separator (except the root "/").
#include <string>

namespace platform {

// The local application-data folder: $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share (HOME, else the account's home directory); empty when none
// can be found.
std::string GetLocalAppDataFolder();

// The temporary folder: $TMPDIR when set and not empty, else /tmp.
std::string GetTempFolder();

// Joins two path pieces with exactly one '/' between them. An empty piece gives
// the other one unchanged.
std::string JoinPath(const std::string& a, const std::string& b);

// Creates `path` and every missing parent folder (mode 0777 less the umask).
// True when the folder exists afterwards (an existing folder is fine).
bool CreateFolders(const std::string& path);

} // namespace platform
