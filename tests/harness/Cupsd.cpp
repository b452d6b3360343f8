#include "Cupsd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ProgramRunner.h"
#include "TestRoot.h"

extern char** environ;

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

// Start's failure message says 20 s; keep the two in step.
constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr const char* kServerBin = "/usr/lib/cups";
constexpr auto kStopGrace = std::chrono::seconds(5);

// The tool's path: on the search path or in the system folders, which an
// ordinary user's search path may lack.
std::string FindTool(const std::string& name)
{
    std::string folders;
    if (const char* path = std::getenv("PATH")) folders = path;
    // The system folders come after PATH, so a tool on PATH wins; an unset PATH leaves a leading
    // ':' whose empty entry is skipped.
    folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream list(folders);
    std::string folder;
    while (std::getline(list, folder, ':')) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // An empty path means not found, which Installed takes as not installed.
    return {};
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A missing file gives an empty string, so ErrorLog works before the server has written its
    // log.
    text << in.rdbuf();
    return text.str();
}

void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool Answers(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its NUL must fit: a socket path of the form /tmp/zentag-cupsd-XXXXXX/cups.sock
    // is 34 characters.
    if (socketPath.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::vector<std::string> EnvironmentWith(const std::string& server)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Any inherited CUPS_SERVER is dropped, so each child has exactly one, naming this server;
        // 12 is the length of "CUPS_SERVER=".
        if (std::strncmp(*entry, "CUPS_SERVER=", 12) != 0) env.emplace_back(*entry);
    }
    env.push_back("CUPS_SERVER=" + server);
    return env;
}

// The server's programs: the installed ones, except that a back end the user may
// not run (some are root's only) is a stand-in that accepts its URIs and keeps a
// job waiting, as a back end does for a printer that is not there.
void MakeServerBin(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Errors are collected and not checked here; a broken folder shows up as a server that fails
    // to start.
    fs::create_directories(folder + "/backend", error);
    for (const char* sub : {"daemon", "filter", "driver", "monitor", "notifier", "cgi-bin"}) {
        fs::create_directory_symlink(std::string(kServerBin) + "/" + sub, folder + "/" + sub, error);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(std::string(kServerBin) + "/backend", error)) {
        const std::string target = folder + "/backend/" + entry.path().filename().string();
        if (::access(entry.path().c_str(), X_OK) == 0) {
            fs::create_symlink(entry.path(), target, error);
        } else {
            // With no arguments the script exits at once, listing no devices; with a job it
            // sleeps, so the job stays waiting.
            WriteWholeFile(target, "#!/bin/sh\n[ $# -eq 0 ] && exit 0\nexec sleep 60\n");
            fs::permissions(target,
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                            error);
        }
    }
}

} // namespace

// The lp tool that SubmitJob runs is not checked for.
bool Cupsd::Installed() { return !FindTool("cupsd").empty() && !FindTool("lpadmin").empty(); }

Cupsd::Cupsd()
{
    // A failed Start may have spawned a process or made the folder; Stop undoes both, and the
    // failure has already been reported.
    if (!Start()) Stop();
}

Cupsd::~Cupsd() { Stop(); }

bool Cupsd::Start()
{
    // mkdtemp fills in the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/zentag-cupsd-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "cupsd: no folder for it";
        return false;
    }
    folder_ = pattern;
    socket_ = folder_ + "/cups.sock";
    for (const char* sub : {"conf/ppd", "conf/ssl", "state", "cache", "spool", "log", "tmp"}) {
        MakeDirectories(folder_ + "/" + sub);
    }
    MakeServerBin(folder_ + "/bin");
    // As root the server runs its helpers as lp; as anyone else, as that user.
    std::string files = "ServerRoot " + folder_ + "/conf\nServerBin " + folder_ + "/bin\nStateDir " + folder_ +
                        "/state\nCacheDir " + folder_ + "/cache\nRequestRoot " + folder_ + "/spool\nTempDir " +
                        folder_ + "/tmp\nErrorLog " + folder_ + "/log/error_log\nAccessLog " + folder_ +
                        "/log/access_log\nPageLog " + folder_ + "/log/page_log\n";
    if (::geteuid() == 0) files += "User lp\nGroup lp\nSystemGroup root\n";
    WriteWholeFile(folder_ + "/conf/cups-files.conf", files);
    // The server listens on the socket alone, and the policy lets any user run every operation
    // without authentication, which lpadmin and lp need.
    WriteWholeFile(folder_ + "/conf/cupsd.conf",
                   "Listen " + socket_ +
                       "\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\nDefaultAuthType None\n"
                       "LogLevel warn\n<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n"
                       "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");

    const std::string cupsd = FindTool("cupsd");
    std::vector<std::string> args = {
        cupsd, "-f", "-c", folder_ + "/conf/cupsd.conf", "-s", folder_ + "/conf/cups-files.conf"};
    std::vector<char*> argv;
    // argv points into the strings of args, which must outlive the spawn; envp relies on env the
    // same way.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = EnvironmentWith(socket_);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string outFile = folder_ + "/log/cupsd.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The action for descriptor 1 creates the file, so descriptor 2 can open it without O_CREAT.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, outFile.c_str(), O_WRONLY | O_APPEND, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group whose id is the child's pid lets Stop signal -pid_ and reach the back ends too.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // posix_spawn returns the error number itself, which is why strerror takes `spawned`.
    const int spawned = ::posix_spawn(&pid_, cupsd.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start cupsd: " << std::strerror(spawned);
        return false;
    }
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline) {
        // Checked before the socket, so a server that has exited fails at once with its output,
        // without waiting out the timeout.
        if (Reaped()) {
            ADD_FAILURE() << "cupsd ended before it was ready:\n" << ReadWholeFile(outFile) << ErrorLog();
            return false;
        }
        if (Answers(socket_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "cupsd not ready within 20 s:\n" << ErrorLog();
    return false;
}

bool Cupsd::Reaped()
{
    // Without a process, or once it has been waited for, the answer is true, so the same pid is
    // never waited for twice.
    if (pid_ <= 0 || reaped_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        waitStatus_ = status;
    }
    return reaped_;
}

bool Cupsd::Running() { return !stopped_ && pid_ > 0 && !Reaped(); }

std::string Cupsd::Command(const std::vector<std::string>& arguments, int* exitStatus) const
{
    ProcessSpec spec;
    spec.path = FindTool(arguments.at(0));
    spec.argv = arguments;
    spec.env = EnvironmentWith(socket_);
    spec.timeout = std::chrono::milliseconds(30000);
    const RunResult r = RunProcess(spec);
    // -1 when the tool did not exit normally; callers take any non-zero status as a refusal.
    if (exitStatus != nullptr) *exitStatus = r.exited ? r.exitStatus : -1;
    return r.out + r.err;
}

bool Cupsd::AddQueue(const std::string& name, const std::string& deviceUri)
{
    int status = -1;
    // -E enables the queue and lets it accept jobs.
    const std::string output = Command({"lpadmin", "-p", name, "-v", deviceUri, "-E"}, &status);
    if (status != 0) ADD_FAILURE() << "lpadmin refused " << name << " on " << deviceUri << ":\n" << output;
    return status == 0;
}

bool Cupsd::SubmitJob(const std::string& queue)
{
    // Every job reuses this one file, overwriting it.
    const std::string file = folder_ + "/tmp/job.txt";
    WriteWholeFile(file, "job\n");
    int status = -1;
    const std::string output = Command({"lp", "-d", queue, file}, &status);
    if (status != 0) ADD_FAILURE() << "lp refused a job for " << queue << ":\n" << output;
    return status == 0;
}

std::string Cupsd::ErrorLog() const { return ReadWholeFile(folder_ + "/log/error_log"); }

void Cupsd::Stop()
{
    if (stopped_) return;
    // Set first, so the destructor's call after a failed Start does nothing.
    stopped_ = true;
    if (pid_ > 0 && !Reaped()) {
        // The whole group: the server and the back ends it started.
        ::kill(-pid_, SIGTERM);
        const auto deadline = Clock::now() + kStopGrace;
        while (!Reaped() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!Reaped()) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            reaped_ = true;
            ADD_FAILURE() << "cupsd did not stop on SIGTERM within 5 s";
        }
    }
    // Empty only when mkdtemp failed, in which case there is nothing to remove.
    if (!folder_.empty()) RemoveTree(folder_);
}

} // namespace harness
