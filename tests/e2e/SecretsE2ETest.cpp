// Passwords kept from other local users: gone from the command line before the run
// does anything (asking a CUPS server that never answers, for one), and given as
// "-" read from standard input instead: one line of a pipe, or typed at a prompt
// that does not echo on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SilentServer.h"
#include "TargetE2ETest.h"

namespace e2e {
namespace {

constexpr const char* kLoginForTransfers = R"({"printer":{"https_support":true,"login_mode":1}})";

std::string CommandLineOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The program on a pseudo-terminal of its own: standard input, output and error.
class PtyRun {
public:
    PtyRun(const std::string& program, const std::vector<std::string>& arguments,
           const std::vector<std::string>& environment)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) return;
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args, env;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> envCopy = environment;
        for (std::string& e : envCopy) env.push_back(e.data());
        env.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            for (int fd = 0; fd < 3; ++fd) ::dup2(slave_, fd);
            ::execve(program.c_str(), args.data(), env.data());
            ::_exit(127);
        }
    }
    ~PtyRun()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // What the terminal showed until `text` appeared (or 20 s passed).
    std::string ReadUntil(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (shown_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) ReadSome(100);
        return shown_;
    }
    void Type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    bool Echoes() const
    {
        termios settings{};
        return ::tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    // The exit status (128 + signal for a signal), once the program ended; all it showed.
    int Wait(std::string* shown)
    {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!reaped_ && std::chrono::steady_clock::now() < deadline) {
            ReadSome(50);
            reaped_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
        }
        while (ReadSome(0)) {}
        *shown = shown_;
        if (!reaped_) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    bool ReadSome(int timeoutMs)
    {
        pollfd entry{master_, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) != 1) return false;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        shown_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string shown_;
};

class SecretsE2ETest : public TargetE2ETest {};

TEST_F(SecretsE2ETest, PasswordsAreGoneBeforeTheRunAsksCups)
{
    // Under another name than its own the program first asks CUPS whether that is a
    // queue's name; this server takes the question and never answers. From then on,
    // as long as the run waits, its command line shows no password.
    const std::string socket = Root().PathOf("silent-cups.sock");
    testsupport::SilentServer silent(socket);
    ASSERT_TRUE(silent.Listening());
    Root().SetEnv("CUPS_SERVER", socket);
    bool asked = false;
    std::vector<std::string> seen;
    harness::ZentagRunOptions options;
    options.argv0 = ProgramFolder() + "/Label X";
    options.whileRunning = [&](pid_t pid, const std::string&, const std::string&) {
        asked = asked || silent.ConnectionWaiting();
        if (!asked) return;
        const std::string commandLine = CommandLineOf(pid);
        if (commandLine.find("/get_devicename") != std::string::npos) seen.push_back(commandLine);
    };
    const harness::RunResult r = RunZentag(
        {"/get_devicename", "/secure_transfer_password:Sekrit-two", "/password:'Sekrit-one'", "/passwrd:Sekrit-3"},
        options);
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    ASSERT_TRUE(asked) << harness::Describe(r);
    ASSERT_FALSE(seen.empty());
    for (const std::string& commandLine : seen) EXPECT_EQ(commandLine.find("Sekrit"), std::string::npos) << commandLine;
    const std::string blanked = std::string("/get_devicename") + '\0' +
                                "/secure_transfer_password:" + std::string(10, '*') + '\0' +
                                "/password:" + std::string(12, '*') + '\0' + "/passwrd:" + std::string(8, '*') + '\0';
    EXPECT_NE(seen.back().find(blanked), std::string::npos) << seen.back();
}

TEST_F(SecretsE2ETest, APasswordGivenAsDashIsTheFirstLineOfAPipe)
{
    if (!HttpsAvailable()) GTEST_SKIP() << "the printer's HTTPS port 443 needs a root test run";
    StartPrinter(kLoginForTransfers);
    const struct {
        const char* what;
        std::vector<std::string> secrets;
        std::string input;
        int code;
    } cases[] = {
        {"the password", {"/secure_transfer_password:-"}, std::string(kPrinterPassword) + "\n", -1},
        {"only the first line", {"/secure_transfer_password:-"}, "wrong\n" + std::string(kPrinterPassword) + "\n", 301},
        // The certificate file's password comes first.
        {"two of them", {"/secure_transfer_password:-", "/password:-"}, "file\n" + std::string(kPrinterPassword), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{Target(Channel::Address), "/get_free_memory"};
        arguments.insert(arguments.end(), c.secrets.begin(), c.secrets.end());
        harness::ZentagRunOptions options;
        options.stdinData = c.input;
        const harness::RunResult r = RunZentag(arguments, options);
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, c.code == -1 ? 0 : c.code & 0xFF) << harness::Describe(r);
        if (c.code == -1)
            EXPECT_EQ(r.out.find("0301"), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out, ResultLine(c.code));
        if (c.code == -1)
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find("the printer refused the password"), std::string::npos) << r.err;
    }
}

TEST_F(SecretsE2ETest, WithoutALineOnStandardInputNothingIsTried)
{
    const struct {
        std::string input;
        std::string cause;
    } cases[] = {
        {"", "standard input ended before a line"},
        {std::string(5000, 'x') + "\n", "the line on standard input is longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        harness::ZentagRunOptions options;
        options.stdinData = c.input;
        const harness::RunResult r = RunZentag({Target(Channel::Address), "/reboot", "/password:-"}, options);
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 1) << harness::Describe(r);
        EXPECT_EQ(r.out, ResultLine(0));
        EXPECT_EQ(r.err, "Zentag: /password:-: " + c.cause + "\n");
    }
}

TEST_F(SecretsE2ETest, APasswordTypedAtTheTerminalIsNotShown)
{
    const std::string prompt = "Printer password (/secure_transfer_password:): ";
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "Ctrl-C at the prompt" : "typed");
        PtyRun run(ProgramPath(), {"/version", "/secure_transfer_password:-"}, Root().Environment());
        // A new pty echoes; the program may already have turned that off by now, so
        // only the state after the prompt is asked.
        ASSERT_TRUE(run.Started());
        ASSERT_NE(run.ReadUntil(prompt).find(prompt), std::string::npos) << run.ReadUntil(prompt);
        // Echo is off before the prompt is shown.
        EXPECT_FALSE(run.Echoes());
        std::string shown;
        if (interrupted) {
            ::kill(run.Pid(), SIGINT);
            EXPECT_EQ(run.Wait(&shown), 128 + SIGINT) << shown;
            // The prompt's line is ended, then the result line owed and the cause.
            EXPECT_NE(shown.find(prompt + "\r\n0000\tInternal system error.\r\nZentag: stopped by SIGINT"),
                      std::string::npos)
                << shown;
        } else {
            run.Type("Sekrit-typed\n");
            EXPECT_EQ(run.Wait(&shown), 0) << shown;
            EXPECT_EQ(shown.find("Sekrit"), std::string::npos) << shown;
            // The line end typed is not echoed either: the program ends the line.
            EXPECT_NE(shown.find(prompt + "\r\nTarvell Zentag"), std::string::npos) << shown;
        }
        // The terminal echoes again, however the run ended.
        EXPECT_TRUE(run.Echoes());
    }
}

} // namespace
} // namespace e2e
