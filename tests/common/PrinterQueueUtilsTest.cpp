/*
 * These tests look up a print queue's port and a port's network address in a machine registry
 * image written as .reg text. They also cover host name resolution and the network start flag.
 * Before each test the fixture writes the image and sends name lookups to FakeResolve, so results
 * never depend on a real name service; TearDown removes that hook. The queue lookup, the standard
 * TCP/IP port check and the address lookup all read the same image. The last test uses the
 * repository's example image instead.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "UtilitiesFixture.h"
#include "common/NetworkUtils.h"
#include "common/PrinterQueueUtils.h"

namespace {

// Resolves only "printer.example" and never asks a name service.
bool FakeResolve(const std::string& name, std::string& address)
{
    // Every other name fails, which gives the unresolvable-host case its result.
    if (name != "printer.example") return false;
    address = "127.0.0.77";
    return true;
}

class PrinterQueueUtilsTest : public UtilitiesTest {
protected:
    void SetUp() override
    {
        UtilitiesTest::SetUp();
        SetHostResolverForTesting(&FakeResolve);
        // Both prefixes leave the key bracket open; each key name appended below closes it.
        const std::string printers = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
        const std::string ports =
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
        // The queues have a local port, a network port, no Port value and a 260-character port.
        // The ports have an address, a resolvable host name, an unresolvable one, a host name with
        // no address value, both values empty, and a key with no values.
        WriteMachineHive(printers + "Label 1]\n\"Port\"=\"USB001\"\n\"Printer Driver\"=\"Tarvell HX-5170K\"\n\n" +
                         printers + "Net Label]\n\"Port\"=\"IP_127.0.0.9\"\n\n" + printers +
                         "No Port]\n\"Printer Driver\"=\"Tarvell HX-5170K\"\n\n" + printers +
                         "Long Port]\n\"Port\"=\"" + std::string(260, 'P') + "\"\n\n" + ports +
                         "IP_127.0.0.9]\n\"IPAddress\"=\"127.0.0.9\"\n" + "\"HostName\"=\"\"\n\n" + ports +
                         "ByName]\n\"IPAddress\"=\"\"\n" + "\"HostName\"=\"printer.example\"\n\n" + ports +
                         "Unresolvable]\n\"IPAddress\"=\"\"\n" + "\"HostName\"=\"nowhere.example\"\n\n" + ports +
                         "HostOnly]\n\"HostName\"=\"printer.example\"\n\n" + ports +
                         "Empty]\n\"IPAddress\"=\"\"\n\"HostName\"=\"\"\n\n" + ports + "Nothing]\n\n");
    }
    void TearDown() override
    {
        // Clearing the hook keeps FakeResolve from reaching tests that run later.
        SetHostResolverForTesting(nullptr);
        UtilitiesTest::TearDown();
    }
};

// Queue names match in any letter case. A queue without a Port value is found with an empty port.
// An unknown name, the empty name and a 260-character port value all fail, and the 'unchanged'
// seed shows the output is not touched.
TEST_F(PrinterQueueUtilsTest, QueueNameGivesItsPort)
{
    struct Case {
        const char* queue;
        bool found;
        std::string port;
    } cases[] = {
        {"Label 1", true, "USB001"},         {"label 1", true, "USB001"},
        {"Net Label", true, "IP_127.0.0.9"}, {"No Port", true, ""},
        {"Missing", false, "unchanged"},     {"", false, "unchanged"},
        {"Long Port", false, "unchanged"},
    };
    for (const Case& c : cases) {
        std::string port = "unchanged";
        EXPECT_EQ(GetPortNameFromPrinterName(c.queue, port), c.found) << c.queue;
        EXPECT_EQ(port, c.port) << c.queue;
    }
}

// A port is standard when a key of its name exists under the Ports key, matched in any letter
// case, even a key with no values ('Nothing'). A 300-character name is rejected.
TEST_F(PrinterQueueUtilsTest, StandardTcpIpPortsAreThoseWithAMonitorKey)
{
    struct Case {
        std::string port;
        bool standard;
    } cases[] = {
        {"IP_127.0.0.9", true},         {"ip_127.0.0.9", true}, {"Nothing", true}, {"USB001", false}, {"", false},
        {std::string(300, 'x'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsStandardTcpIpPort(c.port), c.standard) << c.port;
}

// A non-empty address value is used as it is; otherwise the host name goes to the resolver. If
// resolving fails, the host name itself is returned and the call still succeeds. The call fails
// only when neither value gives text or the port has no key.
TEST_F(PrinterQueueUtilsTest, AddressComesFromTheIpValueElseTheHostName)
{
    struct Case {
        const char* port;
        bool found;
        const char* address;
    } cases[] = {
        {"IP_127.0.0.9", true, "127.0.0.9"}, {"ByName", true, "127.0.0.77"},
        {"HostOnly", true, "127.0.0.77"},    {"Unresolvable", true, "nowhere.example"},
        {"Empty", false, "unchanged"},       {"Nothing", false, "unchanged"},
        {"USB001", false, "unchanged"},      {"", false, "unchanged"},
    };
    for (const Case& c : cases) {
        std::string address = "unchanged";
        EXPECT_EQ(GetIpAddressFromPortName(c.port, address), c.found) << c.port;
        EXPECT_EQ(address, c.address) << c.port;
    }
}

// True when the hosts file gives "localhost" the address 127.0.0.1: only then is
// the name local, never a question to a name server.
bool HostsFileNamesLocalhost()
{
    // A missing file yields no lines and so gives false.
    std::ifstream hosts("/etc/hosts");
    std::string line;
    while (std::getline(hosts, line)) {
        // With no '#', find returns npos and substr keeps the whole line.
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string field;
        if (!(fields >> field) || field != "127.0.0.1") continue;
        while (fields >> field) {
            if (field == "localhost") return true;
        }
    }
    return false;
}

// An IPv4 literal comes back as itself. An IPv6 literal and the empty name fail and leave the
// output alone. The localhost check runs only where the hosts file makes its answer certain.
TEST(NetworkUtils, ResolvesLocalNamesToTheirFirstIpv4Address)
{
    struct Case {
        const char* name;
        bool resolved;
        const char* address;
    } cases[] = {
        {"127.0.0.5", true, "127.0.0.5"},
        {"::1", false, "unchanged"},
        {"", false, "unchanged"},
    };
    for (const Case& c : cases) {
        std::string address = "unchanged";
        EXPECT_EQ(ResolveHostName(c.name, address), c.resolved) << c.name;
        EXPECT_EQ(address, c.address) << c.name;
    }
    if (!HostsFileNamesLocalhost()) GTEST_SKIP() << "localhost is not in /etc/hosts";
    std::string address = "unchanged";
    EXPECT_TRUE(ResolveHostName("localhost", address));
    EXPECT_EQ(address, "127.0.0.1");
}

// A second start still succeeds, and a single stop clears the started state, so starts are not
// counted. The first check needs no earlier test in this process to have left it started.
TEST(NetworkUtils, StartIsRememberedUntilStopped)
{
    EXPECT_FALSE(IsWinsockStarted());
    EXPECT_TRUE(StartWinsock());
    EXPECT_TRUE(StartWinsock());
    EXPECT_TRUE(IsWinsockStarted());
    StopWinsock();
    EXPECT_FALSE(IsWinsockStarted());
}

} // namespace

// The network queue of the repository's example system image (examples/HKLM.reg),
// which the README gives a user with a real printer, leads to its address.
TEST_F(UtilitiesTest, ExampleSystemImageNamesTheNetworkPrintersAddress)
{
    // Binary mode copies the image's bytes unchanged; an empty result means the file could not be
    // read.
    std::ifstream in(std::string(ZENTAG_SOURCE_DIR) + "/examples/HKLM.reg", std::ios::binary);
    std::ostringstream image;
    image << in.rdbuf();
    ASSERT_FALSE(image.str().empty());
    Root().WriteFile(Root().SystemDir() + "/HKLM.reg", image.str());

    std::string port;
    // The chain runs from queue to port, checks the port as standard TCP/IP, then goes from port
    // to address.
    ASSERT_TRUE(GetPortNameFromPrinterName("Label Net", port));
    EXPECT_TRUE(IsStandardTcpIpPort(port));
    std::string address;
    ASSERT_TRUE(GetIpAddressFromPortName(port, address));
    EXPECT_EQ(address, "192.0.2.10");
}
