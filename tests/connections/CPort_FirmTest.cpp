// The firmware port of a print queue: which inner port Open makes for the queue's
// port, what it forwards, and that it never keeps a port it could not open.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "InnerPort.h"
#include "LoopbackAddress.h"
#include "QueueImage.h"
#include "connections/CPort_Firm.h"

namespace {

// Fixture over the queue image: its makers let each test choose which inner port the firmware port
// gets and record every make and inner call in `journal_`.
class CPort_FirmTest : public QueueImageTest {
protected:
    // Makers that note what they make; the next made port's Open answers `openResult`.
    CPort_Firm::PortMakers Makers()
    {
        CPort_Firm::PortMakers makers;
        // The USB maker is handed the queue's name ("make usb Label"), while the LAN maker below
        // is handed the TCP port's address.
        makers.usb = [this](const std::string& queue) -> std::unique_ptr<IPort> {
            journal_.push_back("make usb " + queue);
            auto port = InnerPort("usb", &journal_);
            // `openResult_` is read when the port is made, not when `Makers()` runs, because the
            // lambda captures `this`.
            port->openResult = openResult_;
            return port;
        };
        makers.lan = [this](const std::string& address) -> std::unique_ptr<IPort> {
            journal_.push_back("make lan " + address);
            auto port = InnerPort("lan", &journal_);
            port->openResult = openResult_;
            return port;
        };
        return makers;
    }

    // Shared by every fake inner port through a pointer. The fixture outlives each `CPort_Firm`,
    // so deletes made in destructors are still recorded.
    Journal journal_;
    bool openResult_ = true;
};

// Port names match case by case: "usb001" finds no port, while "USB_NET" is a TCP port by
// registration and goes to LAN despite its prefix. An empty address still makes and opens a LAN
// port.
TEST_F(CPort_FirmTest, OpenMakesThePortThatTheQueuesPortCallsFor)
{
    AddTcpPort("IP_127.0.0.9", "127.0.0.9");
    AddTcpPort("IP_noaddress", "");
    // A standard TCP/IP port whose name happens to begin with USB is a network port.
    AddTcpPort("USB_NET", "127.0.0.7");
    const struct {
        const char* port; // null: no such queue
        bool opens;
        Journal journal;
    } cases[] = {
        {"USB001", true, {"make usb Label", "usb: Open 1"}},
        {"IP_127.0.0.9", true, {"make lan 127.0.0.9", "lan: Open 1"}},
        {"IP_noaddress", true, {"make lan ", "lan: Open 1"}},
        {"USB_NET", true, {"make lan 127.0.0.7", "lan: Open 1"}},
        {"usb001", false, {}},
        {"LPT1:", false, {}},
        {"", false, {}},
        {nullptr, false, {}},
    };
    for (const auto& c : cases) {
        // A null `c.port` cannot be traced as text, so the missing-queue case gets its own label.
        SCOPED_TRACE(c.port == nullptr ? "(no queue)" : c.port);
        journal_.clear();
        // For the null case the queue "Missing" is opened. "Label", left from earlier cases, is
        // never looked up.
        const std::string queue = c.port == nullptr ? "Missing" : "Label";
        if (c.port != nullptr) AddQueue("Label", c.port);
        CPort_Firm firm(queue, Makers());
        EXPECT_EQ(firm.Open(1), c.opens);
        // A port is kept exactly when Open succeeds, so failed cases must leave none.
        EXPECT_EQ(firm.HasInnerPort(), c.opens);
        EXPECT_EQ(journal_, c.journal);
    }
}

// 4301, 4302 and the count 7 are the fake's own answers: the firmware port passes them back
// unchanged.
TEST_F(CPort_FirmTest, ForwardsToTheInnerPortButAnswersAsItself)
{
    AddQueue("Label", "USB001");
    CPort_Firm firm("Label", Makers());
    ASSERT_TRUE(firm.Open(0));
    // Cleared after Open so the journal below holds only the forwarded calls.
    journal_.clear();

    uint32_t count = 0;
    EXPECT_EQ(firm.Write("abc", 3, &count), 4301);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(firm.SendFile("h", 1, "data", 4, &count), 4302);
    char buffer[16];
    EXPECT_TRUE(firm.Read(buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 7u);
    EXPECT_TRUE(firm.SetTimeout(600000));
    firm.SetReadUntilTimeout(false);
    EXPECT_TRUE(firm.Close());
    EXPECT_EQ(journal_, (Journal{"usb: Write abc", "usb: SendFile 1+4", "usb: Read 16", "usb: SetTimeout 600000",
                                 "usb: SetReadUntilTimeout off", "usb: Close"}));
    // The inner fake says true to both; the firmware port keeps the base answers.
    EXPECT_FALSE(firm.IsLanPort());
    EXPECT_FALSE(firm.IsDllLoaded());
}

// "LPT1:" maps to no maker, so the journal stays empty whether or not Open was tried.
TEST_F(CPort_FirmTest, WithoutAnInnerPortEveryCallGivesItsNoPortAnswer)
{
    AddQueue("Label", "LPT1:");
    for (bool triedToOpen : {false, true}) {
        SCOPED_TRACE(triedToOpen ? "after a failed Open" : "never opened");
        CPort_Firm firm("Label", Makers());
        if (triedToOpen) {
            EXPECT_FALSE(firm.Open(0));
        }
        // Starts at 99 so the check at the end shows that no call without a port writes through
        // `count`.
        uint32_t count = 99;
        char buffer[4];
        EXPECT_EQ(firm.Write("abc", 3, &count), 200);
        EXPECT_EQ(firm.SendFile("h", 1, "d", 1, &count), 0);
        EXPECT_FALSE(firm.Read(buffer, sizeof buffer, &count));
        EXPECT_FALSE(firm.Close());
        EXPECT_FALSE(firm.SetTimeout(1000));
        firm.SetReadUntilTimeout(true);
        EXPECT_EQ(count, 99u);
    }
    EXPECT_TRUE(journal_.empty());
}

TEST_F(CPort_FirmTest, AFailedInnerOpenLeavesNoHalfOpenPort)
{
    AddQueue("Label", "USB001");
    openResult_ = false;
    CPort_Firm firm("Label", Makers());
    EXPECT_FALSE(firm.Open(0));
    EXPECT_FALSE(firm.HasInnerPort());
    // The failed inner port is closed and deleted before Open returns.
    EXPECT_EQ(journal_, (Journal{"make usb Label", "usb: Open 0", "usb: Close", "usb: delete"}));
    uint32_t count = 0;
    EXPECT_EQ(firm.Write("a", 1, &count), 200);
}

TEST_F(CPort_FirmTest, ASecondOpenFreesTheFirstPortBeforeItLooksAgain)
{
    AddQueue("Label", "USB001");
    CPort_Firm firm("Label", Makers());
    ASSERT_TRUE(firm.Open(0));
    // The queue's port changes to one that no inner port serves: the old port must
    // not survive the second Open.
    AddQueue("Label", "LPT1:");
    journal_.clear();
    EXPECT_FALSE(firm.Open(0));
    // The old port is closed and freed first. No "make" entry follows because "LPT1:" has no
    // maker.
    EXPECT_EQ(journal_, (Journal{"usb: Close", "usb: delete"}));
    EXPECT_FALSE(firm.HasInnerPort());
}

TEST_F(CPort_FirmTest, CloseKeepsTheInnerPortAndTheDestructorFreesIt)
{
    AddQueue("Label", "USB001");
    {
        CPort_Firm firm("Label", Makers());
        ASSERT_TRUE(firm.Open(0));
        EXPECT_TRUE(firm.Close());
        EXPECT_TRUE(firm.HasInnerPort());
        // Opening again after Close makes a fresh inner port.
        ASSERT_TRUE(firm.Open(0));
        // Cleared after the second Open, so the journal at scope end shows only what the
        // destructor does to the current port.
        journal_.clear();
    }
    EXPECT_EQ(journal_, (Journal{"usb: Close", "usb: delete"}));
}

// A listener on the test's loopback address, port 9100.
class Listener {
public:
    explicit Listener(const std::string& address)
    {
        // SO_REUSEADDR lets each test rebind port 9100 while earlier connections linger. `ok_` is
        // false when bind or listen fails.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(9100);
        ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && ::listen(fd_, 1) == 0;
    }
    ~Listener()
    {
        if (peer_ >= 0) ::close(peer_);
        ::close(fd_);
    }
    bool Ok() const { return ok_; }
    bool Accept()
    {
        pollfd p{fd_, POLLIN, 0};
        // Waiting at most 5 s makes a port that never connects fail the test instead of hanging
        // it.
        if (::poll(&p, 1, 5000) != 1) return false;
        peer_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return peer_ >= 0;
    }
    // Everything the peer sent until it closed; "<timeout>" when it did not close.
    std::string ReadToEnd()
    {
        std::string all;
        for (;;) {
            pollfd p{peer_, POLLIN, 0};
            // With no data for 5 s the text gets "<timeout>" appended, so a connection left open
            // shows up in the comparison.
            if (::poll(&p, 1, 5000) != 1) return all + "<timeout>";
            char buffer[256];
            const ssize_t n = ::read(peer_, buffer, sizeof buffer);
            // A return of 0 means the peer closed its end. An error also ends the read.
            if (n <= 0) return all;
            all.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    int fd_ = -1;
    int peer_ = -1;
    bool ok_ = false;
};

TEST_F(CPort_FirmTest, DeletingTheFirmwarePortClosesItsTcpConnection)
{
    harness::LoopbackAddress address;
    Listener listener(address.Text());
    ASSERT_TRUE(listener.Ok());
    AddTcpPort("IP_printer", address.Text());
    AddQueue("Label", "IP_printer");

    // Only the queue name is given, so the default makers build a real TCP inner port.
    auto firm = std::make_unique<CPort_Firm>("Label");
    ASSERT_TRUE(firm->Open(0));
    // The firm answers as itself even with a LAN port inside.
    EXPECT_FALSE(firm->IsLanPort());
    ASSERT_TRUE(listener.Accept());
    uint32_t written = 0;
    // A result of -1 together with a count of all 4 bytes is what a complete write gives.
    EXPECT_EQ(firm->Write("\x1b"
                          "ia\x01",
                          4, &written),
              -1);
    EXPECT_EQ(written, 4u);
    firm.reset();
    // An exact match, with no "<timeout>", proves that deleting the firm closed the TCP connection
    // after every byte was delivered.
    EXPECT_EQ(listener.ReadToEnd(),
              "\x1b"
              "ia\x01");
}

} // namespace
