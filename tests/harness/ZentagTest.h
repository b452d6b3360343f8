#pragma once
// The fixture of every end-to-end test: each test gets its own TestRoot (system
// image, user folders, clean environment) and runs the built program with an
// argument vector. The program runs from the build's program folder; a test that
// needs to change what that folder holds copies it first (CopyProgramFolder) and
// the following runs use the copy.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackAddress.h"
#include "ProgramRunner.h"
#include "TestRoot.h"

namespace harness {

// The build's program folder (ZENTAG_BIN_DIR of the environment, else the build's).
std::string BuildProgramFolder();

struct ZentagRunOptions {
    std::string programName = "Zentag"; // file in the program folder to run
    std::string argv0;                  // empty: the program's full path
    std::string stdinData;
    std::string workingDir; // empty: the test root
    std::chrono::milliseconds timeout{60000};
    std::function<void(pid_t pid, const std::string& out, const std::string& err)> whileRunning;
};

class ZentagTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TestRoot& Root() { return *root_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    std::string ProgramPath(const std::string& name = "Zentag") const { return programFolder_ + "/" + name; }

    // Copies the build's program folder to <root>/program (once) and runs from it.
    const std::string& CopyProgramFolder();

    // Runs the program with `args` (argv[1] on) in the root's environment.
    RunResult RunZentag(const std::vector<std::string>& args, const ZentagRunOptions& options = {});

    // Runs the program and expects a normal exit with `exitStatus`, exactly `out` on
    // standard output and nothing on standard error.
    void Expect(const std::vector<std::string>& args, int exitStatus, const std::string& out,
                const ZentagRunOptions& options = {});

    // One loopback address for the test, taken on first use and held to its end.
    const LoopbackAddress& Loopback();

private:
    std::unique_ptr<TestRoot> root_;
    std::unique_ptr<LoopbackAddress> loopback_;
    std::string programFolder_;
    bool copied_ = false;
};

} // namespace harness
