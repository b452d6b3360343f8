#include "common/ProgramFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileState.h"
#include "platform/ProgramInfo.h"
#include "platform/TempFile.h"
#include "platform/UniqueFd.h"

namespace {

std::mutex g_overrideMutex;
bool g_hasOverride = false;
std::string g_override;

std::string FileNamePart(const std::string& path)
{
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool CopyContent(int from, int to)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(from, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        ssize_t done = 0;
        while (done < n) {
            ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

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
    if (path.find_first_of("\\/") != std::string::npos) return path;
    return GetProgramFolderString() + path;
}

bool CopyFileToProgramFolder(const std::string& path, bool* copied)
{
    std::string folder;
    if (!GetProgramFolder(folder)) return false;
    std::string name = FileNamePart(path);
    std::string target = folder + name;

    // Copying a file onto itself would empty it: find out first whether the two
    // names are one file.
    struct stat src {};
    struct stat dst {};
    if (stat(path.c_str(), &src) == 0 && stat(target.c_str(), &dst) == 0 && src.st_dev == dst.st_dev &&
        src.st_ino == dst.st_ino) {
        if (copied != nullptr) *copied = false;
        return true;
    }
    if (copied != nullptr) *copied = true;
    if (name.empty() || name == "." || name == "..") return false;

    const platform::UniqueFd in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) return false;
    platform::FileState source;
    if (!platform::ReadFileState(in.Get(), &source) || !source.regular) return false;
    // Written beside the target and renamed over it, so a failed copy never leaves
    // a half-written file under the target's name.
    int out = -1;
    platform::TempFile temp(platform::CreateUniqueFile(folder, ".zentag-copy-", ".part", &out));
    if (temp.Empty()) return false;
    bool ok = CopyContent(in.Get(), out);
    ok = fchmod(out, source.permissions & 0777) == 0 && ok;
    // The close is checked: a write may fail only there.
    ok = close(out) == 0 && ok;
    if (!ok || rename(temp.Path().c_str(), target.c_str()) != 0) return false;
    temp.Release();
    return true;
}
