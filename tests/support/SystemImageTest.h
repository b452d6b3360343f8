#pragma once
// A test with a system image of its own: a fresh harness::TestRoot whose
// environment (ZENTAG_SYSTEM above all) the test process takes on for the test.
// The machine's registry is written by hand as the text of a registry file.
#include "TestRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace rivlet2test {

class SystemImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::make_unique<harness::TestRoot>();
        env_ = std::make_unique<harness::ScopedProcessEnvironment>(root_->Environment());
    }
    void TearDown() override
    {
        env_.reset();
        root_.reset();
    }

    harness::TestRoot& Root() { return *root_; }

    // Writes HKLM.reg: the header line, then `sections` as given.
    void WriteMachineRegistry(const std::string& sections)
    {
        root_->WriteFile(root_->SystemDir() + "/HKLM.reg", "Windows Registry Editor Version 5.00\r\n\r\n" + sections);
    }

private:
    std::unique_ptr<harness::TestRoot> root_;
    std::unique_ptr<harness::ScopedProcessEnvironment> env_;
};

} // namespace rivlet2test
