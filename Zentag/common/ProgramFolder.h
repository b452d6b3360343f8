#pragma once
// The running program's folder and paths relative to it.
#include <string>

// The program's folder with its trailing separator, of any length. False when it
// cannot be found; `folder` is then unchanged.
bool GetProgramFolder(std::string& folder);
// The same as a string, empty on failure.
std::string GetProgramFolderString();

// A path holding a separator ('\' or '/') is returned unchanged; any other (a bare
// file name, or empty) gets the program folder put in front.
std::string MakeProgramRelativePath(const std::string& path);

// Tests point the program folder elsewhere (so nothing is written beside the test
// binary); null restores the real folder.
void SetProgramFolderForTesting(const std::string* folder);
