// Device paths and their endpoints: the socket of a simulated printer (one message
// per transfer, a connection kept for the process) and a device node (one shared
// descriptor), time limits, hang-ups and the device controls.
#include "PtyPrinter.h"
#include "SeqpacketPeer.h"
#include "SystemImageTest.h"

#include "platform/devices/DeviceFile.h"
#include "platform/devices/Devices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace rivlet2test {
namespace {

using platform::DeviceAccess;
using platform::DeviceControl;
using platform::DeviceFile;
using platform::IoStatus;

// The fixture maps these four paths in SetUp. kSim goes to the peer's socket and kNull to
// /dev/null. kGone goes to a socket path that is never created, and kPlain to an empty regular
// file.
const char kSim[] = "\\\\?\\usb#vid_0000&pid_2000#sim";
const char kNull[] = "\\\\?\\usb#null";
const char kGone[] = "\\\\?\\usb#gone";
const char kPlain[] = "\\\\?\\usb#plain";

// The count includes the "." and ".." entries and the descriptor opendir itself holds, so only the
// difference between two calls means anything. If /proc/self/fd cannot be opened, the result is 0.
int OpenDescriptors()
{
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dir != nullptr && ::readdir(dir) != nullptr) ++count;
    if (dir != nullptr) ::closedir(dir);
    return count;
}

// Polls until the condition holds or 5 s have passed.
template <typename F>
bool Eventually(F condition)
{
    // 500 rounds of 10 ms make the 5 s limit. The check after the loop still counts a condition
    // that turned true during the last sleep.
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Each test gets a fresh system image whose registry maps the four device paths. A seqpacket peer
// listens on the simulated printer's socket inside that image.
class DeviceFileTest : public SystemImageTest {
protected:
    void SetUp() override
    {
        SystemImageTest::SetUp();
        // The socket lives under the image root, so each test has its own path.
        socketPath_ = Root().Path() + "/u.sock";
        // Gives kPlain an existing regular file to point at.
        Root().WriteFile(Root().Path() + "/plain", "");
        // Registry text escaping halves each doubled backslash in a value name. The key for kSim
        // is written in upper case while kSim is lower case, so its lookup must ignore case.
        WriteMachineRegistry(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n"
            "\"\\\\\\\\?\\\\USB#VID_0000&PID_2000#SIM\"=\"" +
            socketPath_ +
            "\"\n"
            "\"\\\\\\\\?\\\\usb#null\"=\"/dev/null\"\n"
            "\"\\\\\\\\?\\\\usb#gone\"=\"" +
            Root().Path() +
            "/gone.sock\"\n"
            "\"\\\\\\\\?\\\\usb#plain\"=\"" +
            Root().Path() + "/plain\"\n\n");
        // The peer must be listening before any Open, because opening kSim connects to it.
        peer_ = std::make_unique<SeqpacketPeer>(socketPath_);
        ASSERT_TRUE(peer_->Listening());
        // The record of refused controls is kept by the platform code, not by a handle, so it is
        // emptied to start each test at zero.
        platform::ClearRecordedDeviceControls();
    }
    void TearDown() override
    {
        // Closes connections kept after their handles went away, before the peer is destroyed, so
        // no connection carries into the next test.
        platform::CloseIdleDeviceEndpoints();
        peer_.reset();
        SystemImageTest::TearDown();
    }

    // Waits up to 5 s for the peer to accept a connection and ignores the wait's result. Handles
    // share one connection, so on a second open the count is already above zero and the wait
    // returns at once.
    std::unique_ptr<DeviceFile> OpenSim(DeviceAccess access)
    {
        auto file = DeviceFile::Open(kSim, access);
        if (file) Eventually([&] { return peer_->Connections() > 0; });
        return file;
    }

    std::string socketPath_;
    std::unique_ptr<SeqpacketPeer> peer_;
};

TEST_F(DeviceFileTest, EndpointsAreLookedUpByPathWithoutCase)
{
    std::string endpoint;
    ASSERT_TRUE(platform::LookupDeviceEndpoint(kSim, endpoint));
    EXPECT_EQ(endpoint, socketPath_);
    EXPECT_TRUE(platform::DeviceEndpointExists(kSim));
    // kGone has a mapping but no file behind it. The unknown path has no mapping at all, so the
    // lookup fails.
    EXPECT_FALSE(platform::DeviceEndpointExists(kGone));
    EXPECT_FALSE(platform::LookupDeviceEndpoint("\\\\?\\usb#unknown", endpoint));

    EXPECT_FALSE(DeviceFile::Open(kGone, DeviceAccess::ReadWrite));
    EXPECT_FALSE(DeviceFile::Open("\\\\?\\usb#unknown", DeviceAccess::ReadWrite));
    // A plain file is no device.
    EXPECT_TRUE(platform::DeviceEndpointExists(kPlain));
    // The endpoint exists, yet opening a regular file as a device is refused.
    EXPECT_FALSE(DeviceFile::Open(kPlain, DeviceAccess::ReadWrite));
}

TEST_F(DeviceFileTest, SocketThatNobodyServesDoesNotOpen)
{
    // The bind below succeeds only if destroying the peer removed its socket file.
    peer_.reset();
    // The socket file stays behind, bound once and closed: an unplugged printer.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // addr is zero-filled and copy stops one byte short, so sun_path stays terminated.
    socketPath_.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);

    EXPECT_TRUE(platform::DeviceEndpointExists(kSim));
    // The file exists but nothing listens on it, so the connect inside Open fails.
    EXPECT_FALSE(DeviceFile::Open(kSim, DeviceAccess::ReadWrite));
    ::unlink(socketPath_.c_str());
}

TEST_F(DeviceFileTest, EachWriteIsOneMessage)
{
    auto file = OpenSim(DeviceAccess::Write);
    ASSERT_TRUE(file);
    std::vector<uint8_t> data(1000);
    // Multiplying by 7 spreads the bytes, so a message split or shifted at the wrong offset would
    // not compare equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);

    auto first = file->Write(data.data(), 512, 1000);
    auto second = file->Write(data.data() + 512, 488, 1000);
    EXPECT_EQ(first.status, IoStatus::Completed);
    EXPECT_EQ(first.transferred, 512u);
    EXPECT_EQ(second.transferred, 488u);
    // Nothing to send, nothing sent.
    EXPECT_EQ(file->Write(data.data(), 0, 1000).status, IoStatus::Completed);

    // Exactly two messages arrive: the zero-length write sent nothing at all, not even an empty
    // message.
    ASSERT_TRUE(peer_->WaitForMessages(2, 5000));
    auto messages = peer_->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::vector<uint8_t>(data.begin(), data.begin() + 512));
    EXPECT_EQ(messages[1], std::vector<uint8_t>(data.begin() + 512, data.end()));
}

TEST_F(DeviceFileTest, ReadsTakeAMessageInPiecesOfTheirSize)
{
    auto file = OpenSim(DeviceAccess::Read);
    ASSERT_TRUE(file);
    std::vector<uint8_t> reply(40);
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(0x80 + i);
    ASSERT_TRUE(peer_->Send(reply));

    uint8_t got[16];
    size_t at = 0;
    // A 40-byte message read through a 16-byte buffer gives 16, 16, then 8. The rest of a message
    // waits for the next read instead of being dropped, and a read never runs past the message's
    // end.
    for (uint32_t expected : {16u, 16u, 8u}) {
        auto r = file->Read(got, 16, 1000);
        ASSERT_EQ(r.status, IoStatus::Completed);
        ASSERT_EQ(r.transferred, expected);
        EXPECT_EQ(std::vector<uint8_t>(got, got + expected),
                  std::vector<uint8_t>(reply.begin() + at, reply.begin() + at + expected));
        at += expected;
    }

    // An empty message ends a read with nothing.
    ASSERT_TRUE(peer_->Send({}));
    // An empty message completes with 0 bytes; this is distinct from the TimedOut case below.
    auto empty = file->Read(got, 16, 1000);
    EXPECT_EQ(empty.status, IoStatus::Completed);
    EXPECT_EQ(empty.transferred, 0u);

    // A silent printer: the read runs out.
    auto start = std::chrono::steady_clock::now();
    // With no message pending, the read must wait out its full 150 ms before reporting TimedOut.
    auto silent = file->Read(got, 16, 150);
    EXPECT_EQ(silent.status, IoStatus::TimedOut);
    EXPECT_EQ(silent.transferred, 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(DeviceFileTest, HandlesShareOneConnectionThatOutlivesThem)
{
    auto main = OpenSim(DeviceAccess::ReadWrite);
    auto read = OpenSim(DeviceAccess::Read);
    ASSERT_TRUE(main && read);
    // Dropping both handles leaves the connection open, so the printer can still send to it.
    main.reset();
    read.reset();

    // What the printer sends while no handle is open waits for the next one.
    ASSERT_TRUE(peer_->Send({1, 2, 3}));
    auto again = OpenSim(DeviceAccess::Read);
    ASSERT_TRUE(again);
    uint8_t got[8];
    auto r = again->Read(got, 8, 1000);
    // The new handle reads the 3 bytes sent while no handle existed. A connection count still at 1
    // shows that no reconnect happened.
    EXPECT_EQ(r.transferred, 3u);
    EXPECT_EQ(peer_->Connections(), 1);

    again.reset();
    // With no handle left, the connection is idle; closing it is seen by the peer as one hang-up.
    platform::CloseIdleDeviceEndpoints();
    EXPECT_TRUE(peer_->WaitForHangUps(1, 5000));
}

TEST_F(DeviceFileTest, HangUpFailsTheHandleAndTheNextOpenConnectsAgain)
{
    auto file = OpenSim(DeviceAccess::ReadWrite);
    ASSERT_TRUE(file);
    peer_->HangUp();

    uint8_t byte = 0x1B;
    auto start = std::chrono::steady_clock::now();
    // A 2 s limit that ends in under 1.5 s shows Gone comes from noticing the hang-up, not from
    // the limit running out.
    EXPECT_EQ(file->Read(&byte, 1, 2000).status, IoStatus::Gone);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(file->Write(&byte, 1, 2000).status, IoStatus::Gone);
    file.reset();

    // The peer already counts 1 connection, so OpenSim's wait returns at once. The Eventually call
    // that follows waits for the second connection.
    auto next = OpenSim(DeviceAccess::Write);
    ASSERT_TRUE(next);
    EXPECT_TRUE(Eventually([&] { return peer_->Connections() == 2; }));
    EXPECT_EQ(next->Write(&byte, 1, 1000).status, IoStatus::Completed);
    EXPECT_TRUE(peer_->WaitForMessages(1, 5000));
}

TEST_F(DeviceFileTest, PrinterThatWentAwayIsConnectedAgainByTheNextOpen)
{
    auto file = OpenSim(DeviceAccess::Write);
    ASSERT_TRUE(file);
    file.reset(); // the connection stays
    // The hang-up hits the kept connection while no handle is open. The next open must notice the
    // dead connection and connect anew instead of reusing it.
    peer_->HangUp();

    uint8_t byte = 0x1B;
    auto next = OpenSim(DeviceAccess::Write);
    ASSERT_TRUE(next);
    EXPECT_TRUE(Eventually([&] { return peer_->Connections() == 2; }));
    EXPECT_EQ(next->Write(&byte, 1, 1000).status, IoStatus::Completed);
    EXPECT_TRUE(peer_->WaitForMessages(1, 5000));
}

TEST_F(DeviceFileTest, SocketHasNoDeviceControlsAndRecordsThem)
{
    auto file = OpenSim(DeviceAccess::ReadWrite);
    ASSERT_TRUE(file);
    // 99 is a marker: a refused query must leave its output untouched.
    uint32_t protocol = 99;
    EXPECT_FALSE(file->QueryProtocol(protocol));
    EXPECT_EQ(protocol, 99u);
    EXPECT_FALSE(file->SetProtocol(2));
    EXPECT_FALSE(file->SoftReset());

    // Each refused control is recorded in call order with the endpoint it was meant for, and
    // SetProtocol's value is recorded with it.
    auto records = platform::RecordedDeviceControls();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].control, DeviceControl::GetProtocol);
    EXPECT_EQ(records[1].control, DeviceControl::SetProtocol);
    EXPECT_EQ(records[1].value, 2u);
    EXPECT_EQ(records[2].control, DeviceControl::SoftReset);
    for (const auto& r : records) EXPECT_EQ(r.endpoint, socketPath_);
    // Nothing reached the printer.
    EXPECT_TRUE(peer_->Messages().empty());
}

TEST_F(DeviceFileTest, RecordOfRefusedControlsKeepsOnlyTheNewest)
{
    // A long transfer asks for the protocol before each packet: the record must not
    // grow with the transfer.
    auto file = OpenSim(DeviceAccess::ReadWrite);
    ASSERT_TRUE(file);
    constexpr uint32_t kAsked = 100000;
    // 100000 refused requests: the record must stay bounded instead of growing with each one.
    for (uint32_t i = 1; i <= kAsked; ++i) EXPECT_FALSE(file->SetProtocol(i));
    EXPECT_FALSE(file->SoftReset());

    const auto records = platform::RecordedDeviceControls();
    ASSERT_FALSE(records.empty());
    EXPECT_LE(records.size(), 64u);
    EXPECT_EQ(records.back().control, DeviceControl::SoftReset);
    // The rest are the protocols set last, oldest first, none missing in between.
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        EXPECT_EQ(records[i].control, DeviceControl::SetProtocol);
        // Values are consecutive up to kAsked. With 64 records, 63 are SetProtocol: i = 0 expects
        // 100000 - 62 = 99938 and i = 62 expects 100000.
        EXPECT_EQ(records[i].value, kAsked - (records.size() - 2) + i);
    }
}

TEST_F(DeviceFileTest, DeviceNodeIsOpenedOnceForAllItsHandles)
{
    const int before = OpenDescriptors();
    {
        auto main = DeviceFile::Open(kNull, DeviceAccess::ReadWrite);
        auto write = DeviceFile::Open(kNull, DeviceAccess::Write);
        auto read = DeviceFile::Open(kNull, DeviceAccess::Read);
        ASSERT_TRUE(main && write && read);
        // Three handles to one node add exactly one descriptor.
        EXPECT_EQ(OpenDescriptors(), before + 1);

        uint8_t data[5] = {1, 2, 3, 4, 5};
        // /dev/null takes every byte written. A read gets 0 bytes as Completed at end of file
        // rather than a timeout.
        auto w = write->Write(data, 5, 1000);
        EXPECT_EQ(w.status, IoStatus::Completed);
        EXPECT_EQ(w.transferred, 5u);
        auto r = read->Read(data, 5, 1000);
        EXPECT_EQ(r.status, IoStatus::Completed);
        EXPECT_EQ(r.transferred, 0u);

        // The controls go to the driver (which refuses them here) and are not recorded.
        uint32_t protocol = 0;
        // For a node, the query goes to the driver. Unlike the socket case, the refusal leaves no
        // record.
        EXPECT_FALSE(main->QueryProtocol(protocol));
        EXPECT_TRUE(platform::RecordedDeviceControls().empty());
    }
    // The shared descriptor closes when the last handle goes.
    EXPECT_EQ(OpenDescriptors(), before);
}

// A terminal whose other end closes is a node whose device went away: a read that
// waits and one that comes later end at once as Gone, a write with the system's
// EIO, and the node is not used again.
TEST_F(DeviceFileTest, HungUpTerminalIsADeviceThatWentAway)
{
    // Covers a read already blocked at hang-up, a read issued after it, and a write issued after
    // it.
    const struct {
        const char* what;
        bool read;
        bool waiting; // the request is already waiting when the other end closes
    } cases[] = {{"waiting read", true, true}, {"later read", true, false}, {"later write", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh pseudo-terminal per case, so a node already marked gone is never reused.
        auto printer = std::make_unique<testsupport::PtyPrinter>(testsupport::PtyPrinterOptions{});
        ASSERT_TRUE(printer->Ready());
        // Rewrites the mapping to this case's node before opening.
        WriteMachineRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n\"\\\\\\\\?\\\\usb#pty\"=\"" +
                             printer->Node() + "\"\n\n");
        auto file = DeviceFile::Open("\\\\?\\usb#pty", DeviceAccess::ReadWrite);
        ASSERT_TRUE(file);
        uint8_t byte = 0x41;
        std::thread unplug;
        // The read starts first and the unplug lands 100 ms into its wait, from another thread.
        if (c.waiting) {
            unplug = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                printer->Unplug();
            });
        } else {
            printer->Unplug();
            // The later cases wait until the node file is gone, so the request is made only after
            // the device went away.
            ASSERT_TRUE(Eventually([&] { return ::access(printer->Node().c_str(), F_OK) != 0; }));
        }
        const auto start = std::chrono::steady_clock::now();
        // The limit is 20 s but the request must end within 10 s, so Gone has to come from the
        // hang-up, not the limit.
        const platform::IoResult r = c.read ? file->Read(&byte, 1, 20000) : file->Write(&byte, 1, 20000);
        const auto took = std::chrono::steady_clock::now() - start;
        // Joined before the printer is destroyed; destroying a joinable std::thread would end the
        // program.
        if (unplug.joinable()) unplug.join();
        EXPECT_EQ(r.status, IoStatus::Gone);
        EXPECT_TRUE(platform::IsDeviceGoneError(r.error)) << r.error;
        if (!c.read) {
            // A write must report EIO exactly. Reads only need an error that IsDeviceGoneError
            // accepts.
            EXPECT_EQ(r.error, EIO);
        }
        EXPECT_LT(took, std::chrono::milliseconds(10000));
        // The descriptor is done with: the next request says so without asking.
        EXPECT_EQ(file->Write(&byte, 1, 20000).status, IoStatus::Gone);
        // The handle is released before the pseudo-terminal it used.
        file.reset();
        printer.reset();
    }
}

TEST_F(DeviceFileTest, HandleMovesOnlyTheWayItWasOpened)
{
    auto read = DeviceFile::Open(kNull, DeviceAccess::Read);
    auto write = OpenSim(DeviceAccess::Write);
    ASSERT_TRUE(read && write);
    uint8_t byte = 0;
    // A handle used against its access mode fails outright. This is checked both for a node and
    // for a socket.
    EXPECT_EQ(read->Write(&byte, 1, 100).status, IoStatus::Failed);
    EXPECT_EQ(write->Read(&byte, 1, 100).status, IoStatus::Failed);
}

} // namespace
} // namespace rivlet2test
