// How the transfer tells its channel: the connection kind from the printer's node
// name, the switch onto the HTTPS client, and whether a print queue sits on a USB
// port.
#include <string>

#include "TransferFixture.h"

namespace {

using ConnectionTest = TransferTest;

// "TVW" and "TVN" give kind 2, "USB" gives 3, and anything else gives 4. The comparison is case
// sensitive, must match at the start of the name, and a name shorter than three characters always
// gives 4. A successful read never clears the status cache.
TEST_F(ConnectionTest, ConnectionKindComesFromTheFirstThreeCharactersOfTheNodeName)
{
    const struct {
        const char* nodeName;
        int kind;
    } cases[] = {
        {"TVW0012A", 2}, {"TVN", 2},     {"TVNX", 2}, {"USB", 3},     {"USB001", 3}, {"PRN1234", 4}, {"TV", 4},
        {"", 4},         {"tvw0012", 4}, {"usb", 4},  {"TVX0012", 4}, {"XTVW", 4},   {"US", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nodeName);
        status.answers["QueryNodeName"] = {-1, c.nodeName};
        // -7 is never a valid kind, so the check below shows the value was really written.
        int kind = -7;
        EXPECT_EQ(ops.GetCurrentConnection(&kind), -1);
        EXPECT_EQ(kind, c.kind);
    }
    EXPECT_EQ(status.clears, 0);
}

// A null pointer returns 0, logs, and puts nothing on the wire. A failed readiness check returns
// its own code without asking for the node name. A failed node-name query returns that query's
// code. Both failures clear the cache once each and leave the kind at -7. An object with no port
// instances set gives 200.
TEST_F(ConnectionTest, ConnectionKindFailuresLeaveTheKindAndDropTheCache)
{
    int kind = -7;
    EXPECT_EQ(ops.GetCurrentConnection(nullptr), 0);
    EXPECT_TRUE(Logged("*ERR - The pointer is not initialized."));
    EXPECT_TRUE(wire.events.empty());

    status.ready = 114;
    EXPECT_EQ(ops.GetCurrentConnection(&kind), 114);
    EXPECT_FALSE(wire.Has("status.QueryNodeName"));
    EXPECT_TRUE(Logged("*ERR - SetPortInstances is not called."));
    EXPECT_EQ(status.clears, 1);

    status.ready = -1;
    status.answers["QueryNodeName"].result = 300;
    EXPECT_EQ(ops.GetCurrentConnection(&kind), 300);
    EXPECT_EQ(status.clears, 2);
    EXPECT_EQ(kind, -7);

    CPrinterOperations unconnected;
    EXPECT_EQ(unconnected.GetCurrentConnection(&kind), 200);
}

// One row per way through the decision; the status object's two answers are always
// both asked for a network target.
TEST_F(ConnectionTest, HttpsSwitchDecisionTable)
{
    struct Row {
        const char* name;
        bool lan;
        int32_t supportResult;
        int supported;
        int32_t modeResult;
        int mode;
        const char* password;
        int32_t inquireResult;
        ResultCode expected;
        bool httpsAfter;
        bool inquired;
    };
    // A non-network data port returns -1 at once. On a network port, a readable support flag of 1
    // with mode 1 gives -1. Support 1 with an unread mode gives 311. Support 1 with mode 0 needs a
    // password (308 without one), then a model-code inquiry, whose failure code is passed through.
    // Only a successful inquiry turns HTTPS on. Mode 0 with support 0 or unread gives 301. Every
    // other combination returns -1 without switching.
    const Row rows[] = {
        {"print queue", false, -1, 1, -1, 0, "pw", -1, -1, false, false},
        {"supported, mode read 1", true, -1, 1, -1, 1, "pw", -1, -1, false, false},
        {"supported, mode unread", true, -1, 1, 300, 0, "pw", -1, 311, false, false},
        {"supported, mode 0, no password", true, -1, 1, -1, 0, "", -1, 308, false, false},
        {"supported, mode 0, password", true, -1, 1, -1, 0, "pw", -1, -1, true, true},
        {"supported, mode 0, inquiry fails", true, -1, 1, -1, 0, "pw", 309, 309, false, true},
        {"not supported, mode 0", true, -1, 0, -1, 0, "pw", -1, 301, false, false},
        {"not supported, mode 1", true, -1, 0, -1, 1, "pw", -1, -1, false, false},
        {"support unread, mode 0", true, 300, 1, -1, 0, "pw", -1, 301, false, false},
        {"support unread, mode unread", true, 300, 1, 300, 0, "pw", -1, -1, false, false},
        {"not supported, mode unread", true, -1, 0, 300, 0, "pw", -1, -1, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Wire w;
        FakePort data(&w, "data", r.lan);
        FakeStatus s(&w);
        FakeVireon v(&w);
        s.httpSupportResult = r.supportResult;
        s.httpSupport = r.supported;
        s.loginModeResult = r.modeResult;
        s.loginMode = r.mode;
        v.password = r.password;
        v.inquireResult = r.inquireResult;
        // Starting with HTTPS on lets the check below show that the first switch call always turns
        // it off, whatever the outcome.
        v.httpTransfer = true; // left over from before: switched off first
        CPrinterOperations o;
        o.SetPortInstances(&data, &firmwarePort, &s, &v, &console);

        EXPECT_EQ(o.CheckVireonCommunication(), r.expected);
        EXPECT_EQ(v.httpTransfer, r.httpsAfter);
        ASSERT_FALSE(v.switches.empty());
        EXPECT_FALSE(v.switches.front());
        EXPECT_EQ(v.Count("InquireModelCode"), r.inquired ? 1 : 0);
        // The support flag and the login mode are each asked exactly once for a network port, and
        // never for a print queue.
        EXPECT_EQ(w.Count("status.QueryHttpLoginMode"), r.lan ? 1 : 0);
        EXPECT_EQ(w.Count("status.QueryHttpSupport"), r.lan ? 1 : 0);
        // The decision never sends data to the printer.
        EXPECT_TRUE(v.sends.empty());
    }
}

// The registry file gives four queues: one on "USB001", one on lowercase "usb001", one on an IP
// port, and one on "USB_LAN", which also appears as a standard TCP/IP port.
TEST_F(ConnectionTest, UsbConnectionOnlyForAPrintQueueOnAPortNamedUsb)
{
    Root().WriteFile(Root().SystemDir() + "/HKLM.reg",
                     "Windows Registry Editor Version 5.00\n\n"
                     "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label USB]\n"
                     "\"Port\"=\"USB001\"\n\n"
                     "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label lower]\n"
                     "\"Port\"=\"usb001\"\n\n"
                     "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label IP]\n"
                     "\"Port\"=\"IP_127.0.0.9\"\n\n"
                     "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label USB on TCP]\n"
                     "\"Port\"=\"USB_LAN\"\n\n"
                     "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP "
                     "Port\\Ports\\USB_LAN]\n"
                     "\"IPAddress\"=\"127.0.0.9\"\n");
    const struct {
        const char* queue;
        const char* ip;
        bool lanDataPort;
        bool expected;
    } cases[] = {
        {"Label USB", "", false, true},
        {"Label lower", "", false, false},
        {"Label IP", "", false, false},
        // A standard TCP/IP port is networked whatever its name says.
        {"Label USB on TCP", "", false, false},
        {"Label USB", "127.0.0.1", false, false},
        {"", "", false, false},
        {"Label USB", "", true, false},
        // A queue whose port cannot be found: the data port decides.
        {"No Such Queue", "", false, true},
        {"No Such Queue", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " / " + c.ip);
        // The data port's network flag is set per row because both the override and the
        // unknown-queue fallback read it.
        dataPort.lan = c.lanDataPort;
        EXPECT_EQ(ops.IsUsbConnection(c.queue, c.ip), c.expected);
    }
    EXPECT_TRUE(Logged("Cannot get printer port for No Such Queue."));
    // Looking up a queue reads only the registry and sends nothing to the printer.
    EXPECT_TRUE(wire.events.empty());
}

} // namespace
