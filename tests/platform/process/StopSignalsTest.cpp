// The stop handler in a child process: a second signal during the clean-up ends
// the run at once, whether it is the same signal again or another one. The child's
// standard output is a full pipe, so the handler's last words block until then.
// A signal the run was started with ignored (nohup, a script's background job)
// stays ignored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "UtilitiesFixture.h"
#include "platform/process/StopSignals.h"
#include "platform/process/TempRegistry.h"

namespace {

using StopSignalsTest = UtilitiesTest;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST_F(StopSignalsTest, ASecondSignalDuringTheCleanUpEndsTheRunAtOnce)
{
    const struct {
        int first;
        int second;
    } cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        const std::string file = Root().PathOf("tmp/left-" + std::to_string(c.first));
        Root().WriteFile(file, "");
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        // Filled up: whatever the handler prints waits for a reader that never comes.
        fcntl(out[1], F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'x');
        while (write(out[1], block.data(), block.size()) > 0) {}
        fcntl(out[1], F_SETFL, 0);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            platform::StopSignals::Install();
            platform::RegisterTempPath(file, platform::TempKind::File);
            platform::StopSignals::SetDueLine("0000\tInternal system error.\n");
            raise(c.first);
            _exit(99); // the handler never returns
        }
        // The clean-up has begun once the file is gone; the handler then waits on the pipe.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Exists(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(Exists(file));
        kill(child, c.second);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the second signal did not end the run";
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 128 + c.second);
        }
        close(out[0]);
        close(out[1]);
    }
}

TEST_F(StopSignalsTest, ASignalIgnoredAtStartStaysIgnored)
{
    for (const int number : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(number);
        const std::string file = Root().PathOf("tmp/kept-" + std::to_string(number));
        Root().WriteFile(file, "");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(number, SIG_IGN);
            platform::StopSignals::Install();
            platform::RegisterTempPath(file, platform::TempKind::File);
            raise(number);
            _exit(0); // the run goes on
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(Exists(file)) << "the handler ran";
    }
}

} // namespace
