#pragma once
// Path splitting and small file-system services. Both '\' and '/' separate folders
// when a path is split. None of these functions logs or throws.
#include <string>
#include <vector>

// The folder of the path with its trailing separator ("C:\data\" of "C:\data\a.rpk",
// "/x/" of "/x/a.rpk"); empty when the path has none.
std::string GetFileFolder(const std::string& path);
// The file name without folder and extension ("a" of "C:\data\a.rpk").
std::string GetFileBaseName(const std::string& path);
// The file name's part from its last dot (".rpk"); empty when there is no dot.
std::string GetFileExtension(const std::string& path);
// True when the path's extension is `wanted`, given with its dot in lower case
// (".csv"); ASCII letters of the path compare without case, nothing else does.
bool HasFileExtension(const std::string& path, const char* wanted);

// True when the path's attributes can be read (a folder counts too).
bool FileExists(const std::string& path);
// True when the path names a regular file (links followed): not a folder, a named
// pipe or a device.
bool RegularFileExists(const std::string& path);

// The lines of a text file without their line ends ("\n", and a CR before it);
// a last line without line end is included; empty when the file cannot be opened
// or is not a regular file.
std::vector<std::string> ReadTextLines(const std::string& path);

// Names (without folder) of the files in `folder` whose extension is `ext` (given
// without dot, compared without case), folders left out, sorted by name.
std::vector<std::string> FindFilesByExtension(const std::string& folder, const std::string& ext);

// Deletes the folder with everything in it; links inside are removed, never
// followed. False for an empty path, a missing folder, or when something is left.
bool DeleteFolderTree(const std::string& path);

// A new empty file "beb<unique>.tmp" in the temporary folder, created exclusively;
// its full path, empty on failure. The caller deletes it.
std::string GetTempFilePath();
