#pragma once
// The running program's folder and own name.
#include <string>

namespace platform {

class ProgramInfo {
public:
    // The folder of /proc/self/exe with a trailing '/'; empty when it cannot be read.
    static std::string ProgramFolder();
    // The program's own name for the program-name modes: the file name of argv0
    // (after the last '/' or '\') less a final ".exe" (any letter case); nothing
    // else counts as an extension, so "IP_10.0.0.5" keeps its last dot. Empty for
    // a null argv0.
    static std::string ProgramName(const char* argv0);
};

} // namespace platform
