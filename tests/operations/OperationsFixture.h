#pragma once
// In-process tests of the operations: a fresh test root whose environment is applied
// to the test process, a program folder of its own, the debug switch on so that the
// log lines can be read back, and the fakes wired into an operations object.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "Fakes.h"
#include "TestRoot.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"
#include "operations/PrinterOperations.h"

class OperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::make_unique<harness::TestRoot>();
        env_ = std::make_unique<harness::ScopedProcessEnvironment>(root_->Environment());
        programFolder_ = root_->Path() + "/program/";
        harness::MakeDirectories(root_->Path() + "/program");
        SetProgramFolderForTesting(&programFolder_);
        ResetDebugLogPathForTesting();
        root_->WriteFile(root_->SystemDir() + "/HKCU.reg",
                         "Windows Registry Editor Version 5.00\n\n"
                         "[HKEY_CURRENT_USER\\Software\\Tarvell Industries, Ltd.\\Zentag Configuration Command "
                         "Line Tool]\n\"EnableDebug\"=dword:00000001\n");
        Connect();
    }

    void TearDown() override
    {
        SetProgramFolderForTesting(nullptr);
        ResetDebugLogPathForTesting();
        env_.reset();
        root_.reset();
    }

    void Connect() { ops.SetPortInstances(&dataPort, &firmwarePort, &status, &vireon, &console); }

    // The debug log written so far, and a fresh start for the next case.
    std::string Log() const { return root_->ReadFile(programFolder_ + "Zentag_debug/log.txt"); }
    void ClearLog() const
    {
        if (root_->Exists(programFolder_ + "Zentag_debug/log.txt"))
            std::ofstream(programFolder_ + "Zentag_debug/log.txt", std::ios::trunc);
    }
    bool Logged(const std::string& line) const { return Log().find(" " + line + "\r\n") != std::string::npos; }

    // Writes `bytes` to a file of that name in the test root; its full path.
    std::string WriteBytes(const std::string& name, const std::string& bytes) const
    {
        const std::string path = root_->Path() + "/files/" + name;
        root_->WriteFile(path, bytes);
        return path;
    }
    std::string RootPath() const { return root_->Path(); }

    FakePort dataPort;
    FakePort firmwarePort;
    FakeStatus status;
    FakeVireon vireon;
    CConsoleWriter console;
    CPrinterOperations ops;

private:
    std::unique_ptr<harness::TestRoot> root_;
    std::unique_ptr<harness::ScopedProcessEnvironment> env_;
    std::string programFolder_;
};
