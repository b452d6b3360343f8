/*
 * Sets up the per-test fixture: SetUp makes a fresh TestRoot and points at the build's program
 * folder; TearDown releases the loopback address and then the root. Runs go through RunProcess
 * with the root's environment, and a run uses the copied program folder once CopyProgramFolder has
 * switched to it.
 */
#include "ZentagTest.h"

#include <cstdlib>

namespace harness {

std::string BuildProgramFolder()
{
    // A non-empty ZENTAG_BIN_DIR overrides the folder compiled into the harness.
    const char* dir = std::getenv("ZENTAG_BIN_DIR");
    if (dir != nullptr && *dir != '\0') return dir;
    return ZENTAG_HARNESS_BIN_DIR;
}

void ZentagTest::SetUp()
{
    root_ = std::make_unique<TestRoot>();
    programFolder_ = BuildProgramFolder();
}

void ZentagTest::TearDown()
{
    loopback_.reset();
    root_.reset();
}

const std::string& ZentagTest::CopyProgramFolder()
{
    // Later calls return the same folder without copying again.
    if (!copied_) {
        const std::string target = root_->PathOf("program");
        if (!CopyTree(BuildProgramFolder(), target)) {
            ADD_FAILURE() << "cannot copy the program folder " << BuildProgramFolder() << " to " << target;
        }
        programFolder_ = target;
        copied_ = true;
    }
    return programFolder_;
}

RunResult ZentagTest::RunZentag(const std::vector<std::string>& args, const ZentagRunOptions& options)
{
    ProcessSpec spec;
    spec.path = ProgramPath(options.programName);
    // argv[0] defaults to the program's full path.
    spec.argv.push_back(options.argv0.empty() ? spec.path : options.argv0);
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = root_->Environment();
    spec.workingDir = options.workingDir.empty() ? root_->Path() : options.workingDir;
    spec.stdinData = options.stdinData;
    spec.timeout = options.timeout;
    spec.whileRunning = options.whileRunning;
    return RunProcess(spec);
}

void ZentagTest::Expect(const std::vector<std::string>& args, int exitStatus, const std::string& out,
                        const ZentagRunOptions& options)
{
    const RunResult r = RunZentag(args, options);
    // Returns at once when the program did not exit normally, so a missing status is not compared.
    ASSERT_TRUE(r.exited) << Describe(r);
    EXPECT_EQ(r.exitStatus, exitStatus) << Describe(r);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
}

const LoopbackAddress& ZentagTest::Loopback()
{
    if (!loopback_) loopback_ = std::make_unique<LoopbackAddress>();
    return *loopback_;
}

} // namespace harness
