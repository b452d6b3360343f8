/*
 * Gives the program's folder, from a test override when one is set under a mutex, else from
 * ProgramInfo, and builds paths relative to it.
 */
#include "common/ProgramFolder.h"

#include <mutex>

#include "platform/process/ProgramInfo.h"

namespace {

std::mutex g_overrideMutex;
bool g_hasOverride = false;
std::string g_override;

} // namespace

void SetProgramFolderForTesting(const std::string* folder)
{
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_hasOverride = folder != nullptr;
    g_override = folder != nullptr ? *folder : std::string();
}

bool GetProgramFolder(std::string& folder)
{
    std::string found;
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        found = g_hasOverride ? g_override : platform::ProgramInfo::ProgramFolder();
    }
    // Any length the system allows: the folder is not something the user typed.
    if (found.empty()) return false;
    folder = found;
    return true;
}

std::string GetProgramFolderString()
{
    std::string folder;
    return GetProgramFolder(folder) ? folder : std::string();
}

std::string MakeProgramRelativePath(const std::string& path)
{
    // The folder string is joined without adding a separator, and an empty folder leaves the bare
    // name as it is.
    if (path.find_first_of("\\/") != std::string::npos) return path;
    return GetProgramFolderString() + path;
}
