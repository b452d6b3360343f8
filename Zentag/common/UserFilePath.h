#pragma once
// File names as a shell user types them: a name without a folder names the file
// in the working directory; only when the working directory has no entry of that
// name does the program folder's file of that name serve (where the program's own
// sample files may lie). A name with a folder ('\' or '/') stands as typed.
#include <string>
#include <vector>

struct UserFilePath {
    std::string path;               // the file the run uses
    std::vector<std::string> tried; // where it was looked for, in order
};

// An empty name gives the program folder itself, as a bare name always did.
UserFilePath ResolveUserFile(const std::string& typed);

// After a run failed for a file (108, 109): one line on standard error naming the
// path or paths tried and why the file could not be used, when it indeed cannot
// be (a file that is there and readable gets no line: the failure was another).
// `tried` empty: the path alone was tried. True when a line was written.
bool ReportUnusableFile(const std::string& path, const std::vector<std::string>& tried);
