/*
 * Gives each test a fresh temporary root under the test process's TMPDIR (else /tmp), makes its
 * system, home, config, data and temporary folders, and keeps a sorted map of the environment that
 * runs get instead of the test process's own. The map starts from a few passed-through variables,
 * then points HOME, the XDG folders, TMPDIR and the program's own variables into the root. File
 * helpers resolve paths against the root, and the destructor removes the whole tree.
 * ScopedProcessEnvironment swaps the entire process environment for such a list and puts the saved
 * one back when it ends.
 */
#include "TestRoot.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <dirent.h>

// Read by ScopedProcessEnvironment to snapshot the process environment before clearing it.
extern char** environ;

namespace harness {

namespace {

// Carried over from the test process: the program needs PATH for what it starts,
// and the sanitizer build its options.
const char* const kPassedThrough[] = {"PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};

// An empty TMPDIR counts as unset.
std::string BaseTempDir()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && *tmp != '\0') return tmp;
    return "/tmp";
}

// With FTW_DEPTH a folder arrives after its contents, so rmdir finds it empty; failures are
// ignored, and returning 0 keeps the walk going.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_DP || type == FTW_D) {
        ::rmdir(path);
    } else {
        ::unlink(path);
    }
    return 0;
}

} // namespace

// Makes each prefix in turn; the search starts at pos + 1, so "/a/b" gives "/a" then "/a/b", and
// "a/b" gives "a" then "a/b". EEXIST is tolerated, so the final stat is what rejects a file
// standing where a folder should be.
bool MakeDirectories(const std::string& path)
{
    if (path.empty()) return false;
    std::string current;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        std::size_t next = path.find('/', pos + 1);
        current = path.substr(0, next);
        if (!current.empty() && ::mkdir(current.c_str(), 0755) != 0 && errno != EEXIST) return false;
        pos = next;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void RemoveTree(const std::string& path)
{
    // FTW_PHYS removes links themselves rather than what they point to; 16 caps the descriptors
    // nftw holds open.
    if (path.empty()) return;
    ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// lstat copies a link as a link; a folder that already exists is reused, and one failing entry
// does not stop the others, since ok only carries the failure.
bool CopyTree(const std::string& from, const std::string& to)
{
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(to.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST) return false;
        DIR* dir = ::opendir(from.c_str());
        if (dir == nullptr) return false;
        bool ok = true;
        while (struct dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            ok = CopyTree(from + "/" + name, to + "/" + name) && ok;
        }
        ::closedir(dir);
        return ok;
    }
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlink does not terminate the text, hence the room left for the '\0'.
        ssize_t n = ::readlink(from.c_str(), target, sizeof target - 1);
        if (n < 0) return false;
        target[n] = '\0';
        return ::symlink(target, to.c_str()) == 0;
    }
    // Sockets, pipes and devices are skipped and count as success.
    if (!S_ISREG(st.st_mode)) return true;
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // The mode here applies only to a newly created file and passes through the umask; the chmod
    // below sets the exact bits.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // Loops because write may take fewer bytes than asked.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // Closing can report a delayed write error, so its result counts.
    ok = (::close(out) == 0) && ok;
    ::chmod(to.c_str(), st.st_mode & 07777);
    return ok;
}

std::string TestRoot::FolderClosedTo(uid_t uid, gid_t gid) const
{
    // Root passes every search check, so no folder is closed to it.
    if (uid == 0) return {};
    // The folders as the system walks them, links resolved.
    char* resolved = ::realpath(root_.c_str(), nullptr);
    if (resolved == nullptr) return root_ + " (cannot be resolved)";
    const std::string path = resolved;
    std::free(resolved);
    // For "/a/b" this checks "/" then "/a" and stops, so only the folders above the root are
    // tested.
    for (size_t end = 0; end != std::string::npos && end < path.size();) {
        const std::string folder = end == 0 ? "/" : path.substr(0, end);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return folder + " (cannot be read)";
        // Like the kernel, picks exactly one permission class: owner if uid owns it, else group if
        // gid matches, else others.
        const mode_t search = st.st_uid == uid ? S_IXUSR : (st.st_gid == gid ? S_IXGRP : S_IXOTH);
        if ((st.st_mode & search) == 0) {
            char mode[16];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            return folder + " (mode " + mode + ")";
        }
        end = path.find('/', end + 1);
    }
    return {};
}

TestRoot::TestRoot()
{
    std::string pattern = BaseTempDir() + "/zentag-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the XXXXXX in the writable buffer; throwing fails the test rather than
    // letting it run without a root.
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot create a test root in " + BaseTempDir());
    }
    root_ = buffer.data();
    for (const std::string& dir : {SystemDir(), HomeDir(), ConfigDir(), DataDir(), TempDir()}) {
        if (!MakeDirectories(dir)) throw std::runtime_error("cannot create " + dir);
    }
    // Only these names come over; anything else in the test process, SUDO_UID included, never
    // reaches a run.
    for (const char* name : kPassedThrough) {
        if (const char* value = std::getenv(name)) env_[name] = value;
    }
    env_["HOME"] = HomeDir();
    env_["XDG_CONFIG_HOME"] = ConfigDir();
    env_["XDG_DATA_HOME"] = DataDir();
    env_["XDG_STATE_HOME"] = StateDir();
    env_["TMPDIR"] = TempDir();
    env_["ZENTAG_SYSTEM"] = SystemDir();
    env_["LANG"] = "C.UTF-8";
    // The machine's own printers stay out of a test: no CUPS server is there, and
    // the kernel's view is a tree the test lays out (empty unless it does).
    env_["CUPS_SERVER"] = root_ + "/cups/none.sock";
    env_["ZENTAG_SYSFS"] = root_ + "/sys";
    env_["ZENTAG_DEVFS"] = root_ + "/dev";
}

TestRoot::~TestRoot()
{
    const char* keep = std::getenv("ZENTAG_KEEP_TEST_ROOT");
    // A non-empty ZENTAG_KEEP_TEST_ROOT leaves the tree in place.
    if (keep != nullptr && *keep != '\0') return;
    RemoveTree(root_);
}

std::vector<std::string> TestRoot::Environment() const
{
    std::vector<std::string> out;
    out.reserve(env_.size());
    // The map keeps the entries sorted by name.
    for (const auto& [name, value] : env_) out.push_back(name + "=" + value);
    return out;
}

void TestRoot::SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }

void TestRoot::UnsetEnv(const std::string& name) { env_.erase(name); }

std::optional<std::string> TestRoot::GetEnv(const std::string& name) const
{
    auto it = env_.find(name);
    if (it == env_.end()) return std::nullopt;
    return it->second;
}

std::string TestRoot::PathOf(const std::string& relative) const
{
    // An empty path gives the root followed by "/".
    if (!relative.empty() && relative[0] == '/') return relative;
    return root_ + "/" + relative;
}

void TestRoot::WriteFile(const std::string& relative, const std::string& content) const
{
    std::string path = PathOf(relative);
    std::size_t slash = path.rfind('/');
    // A failure to make the folder shows up as the throw below.
    if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string TestRoot::ReadFile(const std::string& relative) const
{
    std::ifstream in(PathOf(relative), std::ios::binary);
    // A missing file and an empty file both give "".
    if (!in) return std::string();
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TestRoot::Exists(const std::string& relative) const
{
    struct stat st {};
    // lstat counts a dangling link as existing.
    return ::lstat(PathOf(relative).c_str(), &st) == 0;
}

ScopedProcessEnvironment::ScopedProcessEnvironment(const std::vector<std::string>& environment)
{
    // The strings are copied before clearenv, which drops the entries environ points to.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) saved_.emplace_back(*entry);
    ::clearenv();
    for (const std::string& entry : environment) {
        std::size_t eq = entry.find('=');
        // Entries without '=' or with an empty name are skipped.
        if (eq == std::string::npos || eq == 0) continue;
        ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
}

ScopedProcessEnvironment::~ScopedProcessEnvironment()
{
    ::clearenv();
    for (const std::string& entry : saved_) {
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
}

} // namespace harness
