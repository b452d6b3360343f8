#pragma once
// A fresh system image for the test process, with print queues and standard
// TCP/IP ports installed in its machine hive.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestRoot.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"
#include "platform/registry/Registry.h"
#include "platform/process/Terminal.h"

class QueueImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::make_unique<harness::TestRoot>();
        env_ = std::make_unique<harness::ScopedProcessEnvironment>(root_->Environment());
        // The libraries are looked for beside the program: here, a folder of the test's own.
        programFolder_ = root_->Path() + "/program/";
        harness::MakeDirectories(programFolder_);
        SetProgramFolderForTesting(&programFolder_);
        ResetDebugLogPathForTesting();
    }
    void TearDown() override
    {
        SetDebugMode("Disable");
        SetProgramFolderForTesting(nullptr);
        ResetDebugLogPathForTesting();
        env_.reset();
        root_.reset();
    }

    static void AddQueue(const std::string& queue, const std::string& port)
    {
        const std::string key = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + queue;
        ASSERT_EQ(platform::Registry::SetString(platform::Hive::LocalMachine, key, "Port", port),
                  platform::RegStatus::Ok);
        ASSERT_EQ(
            platform::Registry::SetString(platform::Hive::LocalMachine, key, "Printer Driver", "Tarvell HX-5170K"),
            platform::RegStatus::Ok);
    }
    // A standard TCP/IP port; an empty address leaves both values empty.
    static void AddTcpPort(const std::string& port, const std::string& address)
    {
        const std::string key =
            "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + port;
        ASSERT_EQ(platform::Registry::SetString(platform::Hive::LocalMachine, key, "IPAddress", address),
                  platform::RegStatus::Ok);
        ASSERT_EQ(platform::Registry::SetString(platform::Hive::LocalMachine, key, "HostName", ""),
                  platform::RegStatus::Ok);
    }

    harness::TestRoot& Root() { return *root_; }

private:
    std::unique_ptr<harness::TestRoot> root_;
    std::unique_ptr<harness::ScopedProcessEnvironment> env_;
    std::string programFolder_;
    // The ports print their progress records as they do to a terminal.
    platform::ScopedStandardOutputTerminal terminal_{true};
};
