/*
 * Derives the user's folders from the environment and builds or splits paths as plain strings. The
 * home folder falls back to the account database. An XDG variable is used only when absolute and
 * is stripped of trailing '/'; otherwise a fixed subpath is joined to the home, and an empty home
 * makes the result empty.
 */
#include "platform/files/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string GetHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, and 16384 bytes is then used for the
    // getpwuid_r buffer.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/')
        return result->pw_dir;
    return {};
}

std::string StripTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string GetLocalAppDataFolder()
{
    // Relative values are to be ignored, as the XDG rules say.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return StripTrailingSeparators(data);
    std::string home = GetHomeFolder();
    if (home.empty()) return {};
    return JoinPath(StripTrailingSeparators(home), ".local/share");
}

std::string GetStateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return StripTrailingSeparators(state);
    std::string home = GetHomeFolder();
    if (home.empty()) return {};
    return JoinPath(StripTrailingSeparators(home), ".local/state");
}

std::string GetTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] != '\0') return StripTrailingSeparators(tmp);
    return "/tmp";
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    if (a.empty()) return b;
    if (b.empty()) return a;
    std::string left = a;
    while (!left.empty() && left.back() == '/') left.pop_back();
    size_t start = 0;
    while (start < b.size() && b[start] == '/') ++start;
    // JoinPath("/a//", "/b") gives "/a/b". With a of "/", the left side strips to empty and the
    // result is "/b".
    return left + "/" + b.substr(start);
}

std::string ParentFolder(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    // "/usr/lib" gives "/usr", "/x" gives "/" and "x" gives ".".
    return path.substr(0, slash);
}

bool CreateFolders(const std::string& path, unsigned mode)
{
    if (path.empty()) return false;
    struct stat st {};
    // Mostly the folder is there already, or only its last part is missing.
    if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
    if (errno == EEXIST) return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    // Tries each prefix that ends before a '/' or at the end: "/a/b" tries "/a" then "/a/b".
    // Starting at 1 skips the root. EEXIST on a part is accepted because the final stat checks
    // that the whole path is a folder.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    }
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
