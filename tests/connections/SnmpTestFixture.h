#pragma once
// Unit tests of the SNMP status object: a fresh settings folder and system image per
// test (so the try count comes from a settings file of the test's own), a scripted
// agent behind the binding, and a fake clock for the waits.
#include <gtest/gtest.h>

#include <memory>

#include "FakeSnmpAgent.h"
#include "StatusBlockBuilder.h"
#include "TestRoot.h"
#include "connections/CStatus_snmp.h"
#include "common/Settings.h"
#include "platform/process/Clock.h"

namespace snmptest {

inline const char* kAddress = "127.0.0.9";

class SnmpStatusTest : public ::testing::Test {
protected:
    SnmpStatusTest() : environment_(root_.Environment()), clockOverride_(clock_) {}

    // The object under test, with the try count stored in the settings first.
    CStatus_snmp& Make(int tryCount = 2, const std::string& address = kAddress)
    {
        EXPECT_TRUE(SetSnmpTryCount(static_cast<unsigned>(tryCount)));
        status_ = std::make_unique<CStatus_snmp>(address, std::make_unique<FakeBinding>(agent_));
        return *status_;
    }

    void TearDown() override
    {
        for (const auto& fault : agent_.recordFaults) ADD_FAILURE() << "records: " << fault;
    }

    harness::TestRoot root_;
    harness::ScopedProcessEnvironment environment_;
    platform::FakeClock clock_;
    platform::ScopedClockOverride clockOverride_;
    FakeAgent agent_;
    std::unique_ptr<CStatus_snmp> status_;
};

// The status block of a series '7' model 'E' printer that takes user fonts, with a
// die-cut 62 x 29 mm label, and the error bytes a test wants.
inline testsupport::StatusBlockBuilder StatusBytes(uint8_t errorLow = 0, uint8_t errorHigh = 0)
{
    return testsupport::StatusReply().FontSupport(0x01).Errors(errorLow, errorHigh).Media(62, 0x0A, 29);
}

inline const std::string kStatusOid = Private(".3.3.9.1.6.1.0");
inline const std::string kFileStatusOid = Private(".3.3.9.1.6.3.0");
inline const std::string kHeaderCountOid = Private(".3.3.9.1.6.4.0");
inline const std::string kNextHeaderOid = Private(".3.3.9.1.6.5.0");
inline const std::string kFirmwareOid = Private(".2.4.3.99.3.1.6.1.2.5");

} // namespace snmptest
