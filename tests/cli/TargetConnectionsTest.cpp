// The connection objects of the run's target: which objects a print queue and an
// address get, that a queue wins, and where the target ends the run.
#include <gtest/gtest.h>

#include <string>

#include "ConsoleCapture.h"
#include "QueueImage.h"
#include "connections/CPort_Firm.h"
#include "connections/CPort_Lan9100.h"
#include "connections/CPort_Printer.h"
#include "connections/CStatus_snmp.h"
#include "connections/Vireon.h"
#include "cli/TargetConnections.h"

namespace {

class TargetConnectionsTest : public QueueImageTest {
protected:
    bool Build(int argc = 3)
    {
        testsupport::ConsoleCapture printed;
        const bool goOn = BuildTargetConnections(args_, argc, console_, &result_, &objects_);
        printed_ = printed.Take();
        return goOn;
    }
    bool NoObjects() const
    {
        return !objects_.dataPort && !objects_.firmwarePort && !objects_.status && !objects_.vireon;
    }

    CommandArgs args_;
    CConsoleWriter console_;
    ResultCode result_ = kResultSuccess;
    TargetConnections objects_;
    std::string printed_;
};

TEST_F(TargetConnectionsTest, PrintQueueGetsItsForwardingObjectsAndWinsOverAnAddress)
{
    AddTcpPort("IP_printer", "127.0.0.9");
    AddQueue("Label", "IP_printer");
    args_.printer = "Label";
    args_.ip = "127.0.0.5";
    ASSERT_TRUE(Build());
    EXPECT_EQ(result_, kResultSuccess);
    EXPECT_EQ(printed_, "");
    EXPECT_NE(dynamic_cast<CPort_Printer*>(objects_.dataPort.get()), nullptr);
    EXPECT_NE(dynamic_cast<CPort_Firm*>(objects_.firmwarePort.get()), nullptr);
    // The status object of the queue's port itself.
    EXPECT_NE(dynamic_cast<CStatus_snmp*>(objects_.status.get()), nullptr);
    // Made for the queue, not the address: the queue's port gives the host.
    auto* vireon = dynamic_cast<Vireon*>(objects_.vireon.get());
    ASSERT_NE(vireon, nullptr);
    EXPECT_EQ(vireon->Host(), "127.0.0.9");
}

TEST_F(TargetConnectionsTest, AddressGetsTwoRawPortsAndAnSnmpObject)
{
    args_.ip = "127.0.0.5";
    args_.secure_transfer_password = "pw";
    ASSERT_TRUE(Build());
    auto* data = dynamic_cast<CPort_Lan9100*>(objects_.dataPort.get());
    auto* firmware = dynamic_cast<CPort_Lan9100*>(objects_.firmwarePort.get());
    ASSERT_NE(data, nullptr);
    ASSERT_NE(firmware, nullptr);
    EXPECT_NE(static_cast<IPort*>(data), static_cast<IPort*>(firmware));
    EXPECT_NE(dynamic_cast<CStatus_snmp*>(objects_.status.get()), nullptr);
    auto* vireon = dynamic_cast<Vireon*>(objects_.vireon.get());
    ASSERT_NE(vireon, nullptr);
    EXPECT_EQ(vireon->Host(), "127.0.0.5");
    EXPECT_EQ(vireon->GetPassword(), "pw");
    // The SNMP library does not lie beside this test program: the answer is kept
    // as the result, nothing is printed and the run goes on.
    EXPECT_EQ(result_, 114);
    EXPECT_EQ(printed_, "");
}

TEST_F(TargetConnectionsTest, OverlongQueueNameEndsTheRunBeforeAnyObject)
{
    args_.printer = std::string(260, 'q');
    args_.ip = "127.0.0.5";
    EXPECT_FALSE(Build());
    EXPECT_EQ(result_, 103);
    EXPECT_EQ(printed_, "0103\tFile path or printer name is too long, the upper limit is 259.\n");
    EXPECT_TRUE(NoObjects());

    args_.printer.pop_back();
    result_ = kResultSuccess;
    EXPECT_TRUE(Build());
    EXPECT_EQ(result_, kResultSuccess);
    EXPECT_NE(objects_.status, nullptr);
}

TEST_F(TargetConnectionsTest, NoTargetMakesNoObjects)
{
    EXPECT_TRUE(Build());
    EXPECT_EQ(result_, kResultSuccess);
    EXPECT_TRUE(NoObjects());
}

} // namespace
