/*
 * Replaces a final ".dll" of any letter case with ".so", and appends ".so" to any other name.
 */
#include "platform/process/ModuleName.h"

namespace platform {

std::string ModuleFileName(const std::string& dllName)
{
    static const std::string dll = ".dll";
    if (dllName.size() >= dll.size()) {
        bool isDll = true;
        for (size_t i = 0; i < dll.size(); ++i) {
            char c = dllName[dllName.size() - dll.size() + i];
            // Only ASCII is lowered, and only for the check: "Net.DLL" gives "Net.so", "net" gives
            // "net.so", and ".dll" alone gives ".so".
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
            isDll = isDll && c == dll[i];
        }
        if (isDll) return dllName.substr(0, dllName.size() - dll.size()) + ".so";
    }
    return dllName + ".so";
}

} // namespace platform
