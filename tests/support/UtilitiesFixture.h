#pragma once
// In-process tests of the utilities: each test gets a fresh test root applied to the
// test process and a program folder of its own inside it (ProgramTestRoot).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProgramTestRoot.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"

class UtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override { program_ = std::make_unique<testsupport::ProgramTestRoot>(); }
    void TearDown() override { program_.reset(); }

    harness::TestRoot& Root() { return program_->Root(); }
    const std::string& ProgramFolder() const { return program_->ProgramFolder(); }
    const std::string& WorkingFolder() const { return program_->WorkingFolder(); }
    std::string DebugFolder() const { return program_->DebugFolder(); }

    // The user's registry hive of the system image, written as text.
    void WriteUserHive(const std::string& body) { program_->WriteUserHive(body); }
    void WriteMachineHive(const std::string& body) { program_->WriteMachineHive(body); }
    std::string UserHive() const { return program_->Root().ReadFile(program_->Root().SystemDir() + "/HKCU.reg"); }

    void EnableDebugSwitch() { program_->EnableDebugSwitch(); }

    static std::vector<std::string> ListFolder(const std::string& path) { return testsupport::ListFolder(path); }

private:
    std::unique_ptr<testsupport::ProgramTestRoot> program_;
};
