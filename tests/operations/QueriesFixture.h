#pragma once
// The queries in-process: a fresh test root applied to the process, the debug log on
// so its lines can be read back, a fake clock, and the printer model wired into an
// operations object. Print-queue target by default; UseAddressTarget() switches the
// data and firmware ports to a network target.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeStatus.h"
#include "FakeVireon.h"
#include "FakePort.h"
#include "FakePrinter.h"
#include "LogLines.h"
#include "ProgramTestRoot.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"
#include "operations/PrinterOperations.h"
#include "platform/process/Clock.h"

namespace queries_test {

class QueriesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        PrinterDefaults();
        status.blockRead = [this] {
            const bool reachable = printer.Reachable();
            clock.Advance(readCostMs);
            return reachable ? int32_t{-1} : unreachableResult;
        };
        vireon.onSent = [this](const std::vector<uint8_t>& bytes) {
            printer.Receive("https", bytes.data(), static_cast<uint32_t>(bytes.size()));
        };
        program_ = std::make_unique<testsupport::ProgramTestRoot>();
        program_->EnableDebugSwitch();
        Connect();
    }

    void TearDown() override { program_.reset(); }

    // The status object of an idle series '7' model 'E' printer as at the start of a
    // test: the text queries answer 0 until the test gives an answer, and so do the
    // transfer, font and certificate queries.
    void ResetStatus()
    {
        status.Reset();
        PrinterDefaults();
        unreachableResult = 300;
        readCostMs = 0;
    }
    void PrinterDefaults()
    {
        status.answers.clear();
        status.countryFromBlock = false;
        status.trResult = 0;
        status.fileReplyOnceEmpty = testsupport::StatusReplyScript{0, {}};
        status.hrResult = 0;
        status.httpSupportResult = 0;
        status.loginModeResult = 0;
        status.mediaResult = -1;
        status.memoryResult = -1;
        status.readResult = -1;
    }

    void UseAddressTarget()
    {
        dataPort = MakeDataPort(true);
        firmwarePort = MakeFirmwarePort(true);
        Connect();
    }
    void Connect() { ops.SetPortInstances(dataPort.get(), firmwarePort.get(), &status, &vireon, &console); }

    std::string Log() const { return program_->Log(); }
    // A whole line of the log (after its time stamp).
    bool Logged(const std::string& line) const { return testsupport::LogHasMessage(Log(), line); }

    // True when the operation asked the printer anything or sent it anything.
    bool PrinterTouched() const
    {
        return !status.calls.empty() || !firmwarePort->calls.empty() || !dataPort->calls.empty() ||
               !vireon.calls.empty() || !printer.received.empty();
    }

    platform::FakeClock clock;
    platform::ScopedClockOverride clockOverride{clock};
    FakePrinter printer{clock};
    // The data port: only ever asked whether the target is a network address.
    static std::unique_ptr<testsupport::FakePort> MakeDataPort(bool lan)
    {
        auto port = std::make_unique<testsupport::FakePort>(lan);
        port->openResult = false;
        port->RefuseTransfers(0);
        return port;
    }
    // The firmware port: what it writes reaches the printer; reads bring nothing.
    std::unique_ptr<testsupport::FakePort> MakeFirmwarePort(bool lan)
    {
        auto port = std::make_unique<testsupport::FakePort>(lan);
        port->emptyReadResult = false;
        port->sendFileResult = 301;
        port->afterWrite = [this](const std::vector<uint8_t>& bytes, int32_t result) {
            if (result == -1) printer.Receive("port", bytes.data(), static_cast<uint32_t>(bytes.size()));
        };
        return port;
    }

    std::unique_ptr<testsupport::FakePort> dataPort = MakeDataPort(false);
    std::unique_ptr<testsupport::FakePort> firmwarePort = MakeFirmwarePort(false);
    testsupport::FakeStatus status;
    // A status read while the printer is off the line fails with this, and every
    // status read costs this long.
    int32_t unreachableResult = 300;
    uint32_t readCostMs = 0;
    testsupport::FakeVireon vireon;
    CConsoleWriter console;
    CPrinterOperations ops;

private:
    std::unique_ptr<testsupport::ProgramTestRoot> program_;
};

} // namespace queries_test
