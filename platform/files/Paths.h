#pragma once
// Well-known folders of the user and path joining. Folders are returned without a
// trailing separator (except the root "/").
#include <string>

namespace platform {

// The local application-data folder: $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share (HOME, else the account's home directory); empty when none
// can be found.
std::string GetLocalAppDataFolder();

// The user's state folder (logs and other history kept between runs):
// $XDG_STATE_HOME when set and absolute, else $HOME/.local/state; empty when no
// home can be found.
std::string GetStateFolder();

// The user's home folder: $HOME when it is absolute, else the account's home
// directory when that is absolute; empty when neither is.
std::string GetHomeFolder();

// The temporary folder: $TMPDIR when set and not empty, else /tmp.
std::string GetTempFolder();

// The path without trailing '/' characters; the root "/" stays as it is.
std::string StripTrailingSeparators(std::string path);

// Joins two path pieces with exactly one '/' between them. An empty piece gives
// the other one unchanged.
std::string JoinPath(const std::string& a, const std::string& b);

// The folder that holds `path`: "." for a bare name, "/" for a name at the root.
std::string ParentFolder(const std::string& path);

// Creates `path` and every missing parent folder (`mode` less the umask).
// True when the folder exists afterwards (an existing folder is fine).
bool CreateFolders(const std::string& path, unsigned mode = 0777);

} // namespace platform
