// Where the HTTPS client sends to: the address itself or the address of a queue's port.
#include <gtest/gtest.h>

#include "QueueImage.h"
#include "connections/Vireon.h"

namespace {

class VireonTargetTest : public QueueImageTest {};

TEST_F(VireonTargetTest, HostFromAddressOrQueuePort)
{
    AddQueue("Net Label", "IP_127.0.0.9");
    AddTcpPort("IP_127.0.0.9", "127.0.0.9");
    AddQueue("Usb Label", "USB001");

    EXPECT_EQ(Vireon("127.0.0.5", "", true).Host(), "127.0.0.5");
    EXPECT_EQ(Vireon("Net Label", "", false).Host(), "127.0.0.9");
    EXPECT_EQ(Vireon("Usb Label", "", false).Host(), "");
    EXPECT_EQ(Vireon("No Such Queue", "", false).Host(), "");
    // A queue name given as an address target is taken as it is.
    EXPECT_EQ(Vireon("Net Label", "", true).Host(), "Net Label");
}

} // namespace
