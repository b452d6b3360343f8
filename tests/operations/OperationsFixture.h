#pragma once
// In-process tests of the operations: a fresh test root whose environment is applied
// to the test process, a program folder of its own, the debug switch on so that the
// log lines can be read back, and the fakes wired into an operations object.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "FakeStatus.h"
#include "FakeVireon.h"
#include "FakePort.h"
#include "LogLines.h"
#include "ProgramTestRoot.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"
#include "operations/PrinterOperations.h"

class OperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = std::make_unique<testsupport::ProgramTestRoot>();
        program_->EnableDebugSwitch();
        BlockOnly(status);
        dataPort.RefuseTransfers(301);
        firmwarePort.RefuseTransfers(301);
        // The client is never used for real: whatever reaches it fails.
        vireon.sendResult = 301;
        vireon.inquireResult = 301;
        Connect();
    }

    void TearDown() override { program_.reset(); }

    // A status object that answers from its status block alone (series '5', model
    // '8', idle) and refuses every other query with 300.
    static void BlockOnly(testsupport::FakeStatus& printer, int32_t refusal = 300)
    {
        printer.RefuseAllButTheBlock(refusal);
        printer.SetCodes('5', '8');
    }

    void Connect() { ops.SetPortInstances(&dataPort, &firmwarePort, &status, &vireon, &console); }

    // The debug log written so far, and a fresh start for the next case.
    std::string Log() const { return program_->Log(); }
    void ClearLog() const { program_->ClearLog(); }
    bool Logged(const std::string& line) const { return testsupport::LogHasMessage(Log(), line); }

    // Writes `bytes` to a file of that name in the test root; its full path.
    std::string WriteBytes(const std::string& name, const std::string& bytes) const
    {
        const std::string path = RootPath() + "/files/" + name;
        program_->Root().WriteFile(path, bytes);
        return path;
    }
    std::string RootPath() const { return program_->Root().Path(); }

    testsupport::FakePort dataPort;
    testsupport::FakePort firmwarePort;
    testsupport::FakeStatus status;
    testsupport::FakeVireon vireon;
    CConsoleWriter console;
    CPrinterOperations ops;

private:
    std::unique_ptr<testsupport::ProgramTestRoot> program_;
};
