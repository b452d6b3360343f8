/*
 * Reads the executable's path through the /proc/self/exe link and cuts it to its folder. Also
 * strips argv0 to a bare program name.
 */
#include "platform/process/ProgramInfo.h"

#include <string_view>
#include <unistd.h>
#include <vector>

namespace platform {

std::string ProgramInfo::ProgramFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink neither terminates nor reports truncation, so a result that fills the buffer
        // doubles it (4096, 8192, and on) until it fits, giving up at 1 MiB.
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            size_t slash = path.rfind('/');
            if (slash == std::string::npos) return {};
            // For example, "/opt/z/bin/zentag" gives "/opt/z/bin/".
            return path.substr(0, slash + 1);
        }
        if (buffer.size() >= (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProgramInfo::ProgramName(const char* argv0)
{
    if (argv0 == nullptr) return {};
    std::string_view path(argv0);
    // Both separators count: "C:\tools\Zentag.EXE" gives "Zentag".
    size_t sep = path.find_last_of("/\\");
    std::string name(sep == std::string_view::npos ? path : path.substr(sep + 1));
    // Only ".exe" is an extension here; a name that is nothing but ".exe" keeps it.
    if (name.size() > 4) {
        // Only a copy of the last four characters is lowered, so the name keeps its own case.
        std::string tail = name.substr(name.size() - 4);
        for (char& c : tail)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (tail == ".exe") name.resize(name.size() - 4);
    }
    return name;
}

} // namespace platform
