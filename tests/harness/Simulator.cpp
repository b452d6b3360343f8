/*
 * Starts the Python printer simulator in a process group of its own and waits until it writes its
 * ready file. It then sends it one-line JSON requests over a Unix control socket and reads what it
 * records under the state folder: an events.jsonl log and a .in and an .out file for each
 * connection. Stop ends it with SIGTERM, then SIGKILL, and reports as test failures an early or
 * unclean end, internal_error events and, unless allowed, protocol_error events. A failed start is
 * reported in Start, and Abandon then cleans up quietly. The wait helpers reread the log every 20
 * ms until their deadline.
 */
#include "Simulator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;
// sun_path must also hold the terminating NUL, hence the -1; on Linux this allows 107 characters.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
constexpr std::chrono::milliseconds kStopGrace{5000};

std::string SimulatorScript()
{
    // A non-empty environment setting overrides the script path taken from the source folder.
    if (const char* path = std::getenv("ZENTAG_PRINTER_SIM"); path != nullptr && *path != '\0') return path;
    // From the source folder the build names, not __FILE__: a compiler cache or a
    // relative build can make __FILE__ relative to a folder the test does not run in.
    return std::string(ZENTAG_SOURCE_DIR) + "/tests/printer-sim/zentag_sim.py";
}

// A missing or unreadable file yields an empty string, so a connection with no record reads as "".
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Tail(const std::string& text, std::size_t size = 4000)
{
    // A 10000-character log becomes "..." followed by its last 4000 characters.
    return text.size() <= size ? text : "..." + text.substr(text.size() - size);
}

bool Contains(std::string_view line, std::initializer_list<std::string_view> texts)
{
    // Every text must occur somewhere in the line, in any order; an empty list matches every line.
    for (std::string_view text : texts)
        if (line.find(text) == std::string_view::npos) return false;
    return true;
}

// A JSON string as the simulator writes it into its ASCII event log: the simulator
// reads printer texts byte by byte as Latin-1, so a byte from 0x80 up and a control
// byte are \u escapes of that byte's value.
std::string JsonString(std::string_view value)
{
    std::string out = "\"";
    for (unsigned char c : value) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20 || c >= 0x80) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// The value of `"conn":"..."` in an event line.
std::string ConnectionOf(const std::string& line)
{
    const std::string key = "\"conn\":\"";
    std::size_t start = line.find(key);
    // Returns an empty string when the key or the closing quote is missing; Connections skips such
    // lines.
    if (start == std::string::npos) return {};
    start += key.size();
    std::size_t end = line.find('"', start);
    return end == std::string::npos ? std::string() : line.substr(start, end - start);
}

} // namespace

Simulator::Simulator(SimulatorOptions options) : options_(std::move(options))
{
    // Start has already reported the failure. Abandon also sets stopped_, so the destructor's Stop
    // reports nothing more.
    if (!Start()) Abandon();
}

Simulator::~Simulator() { Stop(); }

void Simulator::Fail(const std::string& what) const
{
    ADD_FAILURE() << "printer simulator at " << options_.address << ": " << what;
}

bool Simulator::Start()
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(options_.stateDir, error);
    if (error) {
        Fail("cannot make the state folder " + options_.stateDir + ": " + error.message());
        return false;
    }
    // The folder is made absolute before the other paths are derived from it, so the length check
    // for the socket sees the full path.
    options_.stateDir = fs::absolute(options_.stateDir).string();
    recordDir_ = options_.stateDir + "/record";
    if (options_.httpsPort != 0) caFile_ = options_.stateDir + "/tls/ca.pem";
    controlPath_ = options_.stateDir + "/control.sock";
    // A control path that is too long, such as one under a 100-character state folder, is moved to
    // a short folder under /tmp. Stop and Abandon remove that folder.
    if (controlPath_.size() > kMaxSocketPath) {
        char pattern[] = "/tmp/zsim-ctl-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            Fail("cannot make a folder for the control socket");
            return false;
        }
        shortDir_ = pattern;
        controlPath_ = shortDir_ + "/control.sock";
    }
    for (const std::string& endpoint : options_.usbEndpoints) {
        // The simulator binds USB endpoints at the given paths, so a path that does not fit is
        // refused rather than shortened.
        if (endpoint.size() > kMaxSocketPath) {
            Fail("USB endpoint path longer than a socket path can be: " + endpoint);
            return false;
        }
    }
    const std::string readyFile = options_.stateDir + "/ready.json";
    // Removes a ready file left by an earlier run so that it is not taken as readiness.
    fs::remove(readyFile, error);

    std::vector<std::string> args = {
        "python3",        SimulatorScript(),
        "--address",      options_.address,
        "--state",        options_.stateDir,
        "--tcp-port",     std::to_string(options_.tcpPort),
        "--https-port",   std::to_string(options_.httpsPort),
        "--snmp-port",    std::to_string(options_.snmpPort),
        "--control",      controlPath_,
        "--ready-file",   readyFile,
        "--watch-parent",
    };
    if (!options_.tlsSan.empty()) {
        args.push_back("--tls-san");
        args.push_back(options_.tlsSan);
    }
    for (const std::string& endpoint : options_.usbEndpoints) {
        args.push_back("--usb");
        args.push_back(endpoint);
    }
    if (!options_.configJson.empty()) {
        const std::string configFile = options_.stateDir + "/config.json";
        // The temporary stream is flushed and closed at the end of this statement, before the
        // simulator is spawned.
        std::ofstream(configFile, std::ios::binary | std::ios::trunc) << options_.configJson;
        args.push_back("--config");
        args.push_back(configFile);
    }

    std::vector<std::string> env;
    // The child gets the test's whole environment, followed by the additions.
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    env.emplace_back("PYTHONDONTWRITEBYTECODE=1");
    for (const std::string& extra : options_.extraEnv) env.push_back(extra);

    std::vector<char*> argv;
    // The pointers borrow the strings in args and env, which stay unchanged until the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string outFile = options_.stateDir + "/sim.stdout";
    const std::string errFile = options_.stateDir + "/sim.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdout and stderr go to files, so ErrorOutput can read them after the process has ended.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // posix_spawnp looks up python3 on PATH.
    const int spawned = ::posix_spawnp(&pid_, "python3", &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        pid_ = -1;
        Fail(std::string("cannot start python3: ") + std::strerror(spawned));
        return false;
    }

    const auto deadline = Clock::now() + options_.startTimeout;
    while (Clock::now() < deadline) {
        // Checking for an exit first makes an early end fail at once, with the tail of stderr,
        // instead of after the whole timeout.
        if (Reaped()) {
            Fail("ended before it was ready:\n" + Tail(ErrorOutput()));
            return false;
        }
        if (fs::exists(readyFile)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Fail("not ready within " + std::to_string(options_.startTimeout.count()) + " ms:\n" + Tail(ErrorOutput()));
    return false;
}

bool Simulator::Reaped()
{
    // Without a child process, it counts as reaped.
    if (pid_ <= 0) return true;
    if (reaped_) return true;
    int status = 0;
    // A pid can be waited for only once, so the status is kept in waitStatus_ for Stop's messages.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        reaped_ = true;
        waitStatus_ = status;
    }
    return reaped_;
}

bool Simulator::Running() { return !stopped_ && pid_ > 0 && !Reaped(); }

std::string Simulator::ErrorOutput() const { return ReadWholeFile(options_.stateDir + "/sim.stderr"); }

void Simulator::Abandon()
{
    // The start has already been reported as failed: end what is left quietly.
    stopped_ = true;
    // If the child is still running it is killed and then waited for, so no zombie is left.
    if (pid_ > 0 && !Reaped()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
    }
    if (!shortDir_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(shortDir_, error);
    }
}

void Simulator::Stop()
{
    // Stop may be called both explicitly and by the destructor; only the first call acts.
    if (stopped_) return;
    stopped_ = true;
    if (pid_ > 0) {
        // An end before Stop is itself a failure: the simulator should last for the whole test.
        if (Reaped()) {
            Fail("ended during the test (status " + std::to_string(waitStatus_) + "):\n" + Tail(ErrorOutput()));
        } else {
            ::kill(pid_, SIGTERM);
            const auto deadline = Clock::now() + kStopGrace;
            while (!Reaped() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!Reaped()) {
                ::kill(pid_, SIGKILL);
                int status = 0;
                ::waitpid(pid_, &status, 0);
                reaped_ = true;
                Fail("did not stop on SIGTERM within 5 s");
            } else if (!WIFEXITED(waitStatus_) || WEXITSTATUS(waitStatus_) != 0) {
                Fail("stopped with status " + std::to_string(waitStatus_) + ":\n" + Tail(ErrorOutput()));
            }
        }
        // The log is checked whichever way the process ended.
        for (const std::string& line : EventsWith({"\"event\":\"internal_error\""})) Fail("internal error: " + line);
        if (!protocolErrorsAllowed_) {
            for (const std::string& line : EventsWith({"\"event\":\"protocol_error\""})) {
                Fail("the printer refused: " + line);
            }
        }
    }
    if (!shortDir_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(shortDir_, error);
    }
}

std::string Simulator::Control(const std::string& requestJson, std::chrono::milliseconds timeout)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (controlPath_.empty() || controlPath_.size() > kMaxSocketPath) {
        Fail("no control socket");
        return {};
    }
    // Copies the NUL as well; the length check above keeps it within sun_path.
    std::memcpy(address.sun_path, controlPath_.c_str(), controlPath_.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Fail("no socket for the control request");
        return {};
    }
    std::string reply;
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    std::string line = requestJson + "\n";
    std::size_t sent = 0;
    while (ok && sent < line.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
        ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            ok = false;
        else
            sent += static_cast<std::size_t>(n);
    }
    const auto deadline = Clock::now() + timeout;
    // A reply is one line, complete at its newline.
    while (ok && (reply.empty() || reply.back() != '\n')) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            ok = false;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        // On a time-out or an interrupted poll the loop recomputes the time left and stops once it
        // reaches zero.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[65536];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            ok = false;
        else
            reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) {
        Fail("control request not answered: " + requestJson.substr(0, 200));
        return {};
    }
    // Drops the newline; ok guarantees that the reply ends with one.
    reply.pop_back();
    return reply;
}

bool Simulator::Set(const std::string& settingsJson)
{
    // Splices the op into the object. For example, {"speed": 3} becomes {"op":"set","speed": 3},
    // and {} becomes {"op":"set"} without a stray comma.
    std::size_t open = settingsJson.find('{');
    if (open == std::string::npos) {
        Fail("settings are a JSON object: " + settingsJson);
        return false;
    }
    std::string rest = settingsJson.substr(open + 1);
    std::size_t first = rest.find_first_not_of(" \t\r\n");
    std::string request =
        "{\"op\":\"set\"" + std::string(first != std::string::npos && rest[first] != '}' ? "," : "") + rest;
    std::string reply = Control(request);
    // The reply must begin with this exact text, including the space after the colon.
    if (reply.rfind("{\"ok\": true", 0) == 0) return true;
    Fail("settings refused: " + reply + "\n  request: " + request.substr(0, 400));
    return false;
}

bool Simulator::Reset() { return Control("{\"op\":\"reset\"}").rfind("{\"ok\": true", 0) == 0; }

std::vector<std::string> Simulator::Events() const
{
    std::vector<std::string> lines;
    std::ifstream in(recordDir_ + "/events.jsonl", std::ios::binary);
    std::string line;
    // A line without its newline is still being written: it is read next time.
    while (std::getline(in, line) && !in.eof())
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> Simulator::EventsWith(std::initializer_list<std::string_view> texts) const
{
    std::vector<std::string> found;
    // The range-for keeps the vector returned by Events alive, so its lines can be moved out.
    for (std::string& line : Events())
        if (Contains(line, texts)) found.push_back(std::move(line));
    return found;
}

bool Simulator::WaitForEvent(std::initializer_list<std::string_view> texts, std::chrono::milliseconds timeout) const
{
    return WaitForEvents(texts, 1, timeout);
}

bool Simulator::WaitForEvents(std::initializer_list<std::string_view> texts, std::size_t count,
                              std::chrono::milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    // The do-while checks at least once, even with a zero timeout, and checks once more at the
    // deadline.
    do {
        if (EventsWith(texts).size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return EventsWith(texts).size() >= count;
}

bool Simulator::WaitForEventAfter(std::initializer_list<std::string_view> earlier,
                                  std::initializer_list<std::string_view> later,
                                  std::chrono::milliseconds timeout) const
{
    const auto found = [&] {
        bool seen = false;
        for (const std::string& line : Events()) {
            // seen is updated only after the later test, so a line matching both lists does not
            // count as following itself.
            if (seen && Contains(line, later)) return true;
            seen = seen || Contains(line, earlier);
        }
        return false;
    };
    const auto deadline = Clock::now() + timeout;
    do {
        if (found()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return found();
}

std::string Simulator::Field(std::string_view name, std::string_view value)
{
    return JsonString(name) + ":" + JsonString(value);
}

std::string Simulator::Field(std::string_view name, long long value)
{
    return JsonString(name) + ":" + std::to_string(value);
}

std::vector<std::string> Simulator::Connections(std::string_view transport) const
{
    std::vector<std::string> ids;
    // The field is built with the log's own escaping, so the match is byte for byte.
    const std::string transportField = Field("transport", transport);
    for (const std::string& line : EventsWith({transportField, "\"event\":\"connect\""})) {
        std::string id = ConnectionOf(line);
        if (!id.empty()) ids.push_back(id);
    }
    return ids;
}

std::string Simulator::Received(std::string_view connection) const
{
    return ReadWholeFile(recordDir_ + "/" + std::string(connection) + ".in");
}

std::string Simulator::Sent(std::string_view connection) const
{
    return ReadWholeFile(recordDir_ + "/" + std::string(connection) + ".out");
}

std::string Simulator::ReceivedAll(std::string_view transport) const
{
    std::string all;
    // The payloads are joined in the order the connections appear in the log.
    for (const std::string& id : Connections(transport)) all += Received(id);
    return all;
}

} // namespace harness
