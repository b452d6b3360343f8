#pragma once
// Files the program builds for the user (a package, a font file) are handed to
// the user in the working directory: the program's own folder may be read-only
// once installed, and a user looks for what a command made where the command ran.
#include <string>

// The working directory with a trailing separator; empty when it cannot be found.
std::string GetWorkingFolder();

// Copies `source` into the working directory as `name`, replacing a file of that
// name whole: the copy is written beside it and renamed over it, so a failed save
// never leaves a half-written file under that name. The saved file gets mode 0666
// less the umask, as any file the user makes. On success `savedPath` holds the path
// of the saved file. When source and target are one file nothing is touched (true,
// *copied false); otherwise *copied is true. `copied` may be null. A failure is
// said on standard error, naming the file that could not be saved and why.
bool SaveFileForUser(const std::string& source, const std::string& name, std::string* savedPath, bool* copied);

// Tests point the working directory elsewhere; null restores the real one.
void SetWorkingFolderForTesting(const std::string* folder);
