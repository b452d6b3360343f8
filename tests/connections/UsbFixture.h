#pragma once
// In-process tests of the USB port and status object: a fresh system image and
// user folders applied to the test process, a program folder inside the test
// root, and a fake clock so that every wait runs at once and can be measured.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ProgramTestRoot.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"
#include "platform/process/Clock.h"
#include "platform/registry/Registry.h"
#include "platform/process/Terminal.h"

namespace usbtest {

inline constexpr const char* kQueue = "Label 1";
inline constexpr const char* kPrintersKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

class UsbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = std::make_unique<testsupport::ProgramTestRoot>();
        clockOverride_ = std::make_unique<platform::ScopedClockOverride>(clock_);
    }

    void TearDown() override
    {
        clockOverride_.reset();
        program_.reset();
    }

    harness::TestRoot& Root() { return program_->Root(); }
    const std::string& ProgramFolder() const { return program_->ProgramFolder(); }
    platform::FakeClock& Clock() { return clock_; }

    // A print queue on `port` with `driver`.
    void AddQueue(const std::string& queue, const std::string& port, const std::string& driver = "Tarvell HX-5170K")
    {
        ASSERT_EQ(platform::Registry::SetString(platform::Hive::LocalMachine, std::string(kPrintersKey) + queue, "Port",
                                                port),
                  platform::RegStatus::Ok);
        if (!driver.empty()) {
            ASSERT_EQ(platform::Registry::SetString(platform::Hive::LocalMachine, std::string(kPrintersKey) + queue,
                                                    "Printer Driver", driver),
                      platform::RegStatus::Ok);
        }
    }

    void WriteSettings(const std::string& json)
    {
        Root().WriteFile(Root().DataDir() + "/Tarvell/Zentag/Zentag_Settings.json", json);
    }

    void EnableDebugLog() { ASSERT_EQ(SetDebugMode("Enable"), 1); }
    std::string DebugLog() const { return program_->Log(); }

private:
    // The port prints its progress records as it does to a terminal.
    platform::ScopedStandardOutputTerminal terminal_{true};
    std::unique_ptr<testsupport::ProgramTestRoot> program_;
    platform::FakeClock clock_;
    std::unique_ptr<platform::ScopedClockOverride> clockOverride_;
};

} // namespace usbtest
