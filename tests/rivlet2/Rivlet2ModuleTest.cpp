// The built library itself, loaded from a copy of the program folder's rivlet2.so,
// against a USB endpoint this test serves: its exports, a locked write and an
// unlocked read the way the USB port drives them, a port held by someone else, and
// what unloading leaves behind.
#include "SeqpacketPeer.h"
#include "StatusBlockBuilder.h"
#include "SystemImageTest.h"

#include "rivlet2/rivlet2.h"

#include "UsbPortLock.h"
#include "platform/devices/DeviceFile.h"
#include "platform/files/NamedMutex.h"
#include "platform/process/SharedLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace rivlet2test {
namespace {

// The library's own placeholder vendor id of the maker, series 2.
const char kRegistry[] =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
    "\"Port\"=\"USB001\"\n"
    "\"Printer Driver\"=\"Tarvell HX-5170K\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1\\PnPData]\n"
    "\"DeviceInstanceId\"=\"USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009]\n"
    "\"ParentIdPrefix\"=\"7&2a1b3c4d&0\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009\\Device Parameters]\n"
    "\"SymbolicName\"=\"\\\\??\\\\usb#vid_0000&pid_2000#000000009#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\"\n"
    "\n";

const char* const kExports[] = {
    "QMWriteFile",
    "QMReadFile",
    "QMFileInit",
    "QMWriteFileEz",
    "QMReadFileEz",
    "QMResetPort",
    "QMLockPort",
    "QMUnlockPort",
    "QMWriteFileWithPacketSize",
    "QMReadFileWithPacketSize",
    "QMWriteFileWithPacketSizeEz",
    "QMReadFileWithPacketSizeEz",
    "QMGetLastDeviceError",
};

// Streams the whole source into the destination through its buffer, and returns true only if
// neither stream reports an error afterwards.
bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

// Each test gets a fresh system image whose registry leads from the queue "Label 1" and port
// USB001 to one device path, and a peer listening on a socket. The library is loaded from a copy
// inside the image.
class Rivlet2ModuleTest : public SystemImageTest {
protected:
    void SetUp() override
    {
        SystemImageTest::SetUp();
        // The socket lives under the image root, so each test has its own endpoint.
        std::string socket = Root().Path() + "/usb.sock";
        // The appended value ties the device's path to the socket. The device-gone test later
        // expects this socket path back as the name of the failed endpoint.
        WriteMachineRegistry(
            std::string(kRegistry) +
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n"
            "\"\\\\\\\\?\\\\usb#vid_0000&pid_2000#000000009#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\"=\"" +
            socket + "\"\n\n");
        // The peer is listening before the library is loaded, so any connection the library makes
        // has somewhere to go.
        peer_ = std::make_unique<SeqpacketPeer>(socket);
        ASSERT_TRUE(peer_->Listening());

        std::string folder = Root().Path() + "/program";
        ASSERT_TRUE(harness::MakeDirectories(folder));
        library_ = folder + "/rivlet2.so";
        // The copy sits in the image's program folder, so what gets loaded, bound and unloaded is
        // this copy, not the build's file.
        ASSERT_TRUE(CopyFile(std::string(ZENTAG_BIN_DIR) + "/rivlet2.so", library_));
        module_ = platform::SharedLibrary(library_);
        // On failure, the loader's own message is shown beside the assertion.
        ASSERT_TRUE(module_.IsLoaded()) << module_.LoadError();
    }
    void TearDown() override
    {
        // Unloading comes before the peer goes, so whatever the library still holds is closed
        // while its peer is still there.
        Unload();
        peer_.reset();
        SystemImageTest::TearDown();
    }

    // Kept separate so the unload test can unload mid-test; TearDown calls it again afterwards.
    void Unload() { module_.Unload(); }

    // Casts the symbol's address to the function pointer type T; every test asserts the bound
    // pointers are non-null before calling them.
    template <typename T>
    T Bind(const char* name)
    {
        return reinterpret_cast<T>(module_.Symbol(name));
    }

    std::string library_;
    platform::SharedLibrary module_;
    std::unique_ptr<SeqpacketPeer> peer_;
};

TEST_F(Rivlet2ModuleTest, ExportsItsFunctionsByNameAndNothingOfItsInside)
{
    // Every listed export must resolve, and a missing one is named in the failure.
    for (const char* name : kExports) EXPECT_NE(module_.Symbol(name), nullptr) << name;
    // Mangled names of code inside the library must not be visible to a caller.
    EXPECT_EQ(module_.Symbol("_ZN8platform7Fnv1a64ESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);
    EXPECT_EQ(module_.Symbol("_ZN7rivlet211CRivletCore10UnlockPortEv"), nullptr);
}

TEST_F(Rivlet2ModuleTest, LockedWriteAndUnlockedReadReachThePrinter)
{
    auto fileInit = Bind<PFN_QMFileInit>("QMFileInit");
    auto reset = Bind<PFN_QMResetPort>("QMResetPort");
    auto lock = Bind<PFN_QMLockPort>("QMLockPort");
    auto unlock = Bind<PFN_QMUnlockPort>("QMUnlockPort");
    auto writeEz = Bind<PFN_QMWriteFileWithPacketSizeEz>("QMWriteFileWithPacketSizeEz");
    auto readEz = Bind<PFN_QMReadFileWithPacketSizeEz>("QMReadFileWithPacketSizeEz");
    ASSERT_TRUE(fileInit && reset && lock && unlock && writeEz && readEz);

    // Nine digits plus the terminator.
    char serial[10] = {};
    // Given the queue's name, it fills the serial and returns 1 on success.
    ASSERT_EQ(fileInit("Label 1", serial), 1);
    EXPECT_STREQ(serial, "000000000");
    EXPECT_EQ(reset(), 1);

    std::vector<uint8_t> data(1000);
    // Each byte depends on its index: (i * 13 + 1) keeps its low byte, so i = 20 gives 261, which
    // stores 5. A split packet that lost or reordered bytes would then differ from the data.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
    // No queue, so the port name alone picks the device; the budget is 5000 ms.
    ASSERT_EQ(lock(nullptr, "USB001", 5000), 1);
    uint32_t written = 0;
    // With a packet size of 512, the 1000 bytes go out as two packets of 512 and 488, which the
    // peer sees as two messages.
    EXPECT_EQ(writeEz(data.data(), 1000, &written, 5000, 512), 1);
    EXPECT_EQ(written, 1000u);
    EXPECT_EQ(unlock(), 1);

    // The unlock has returned by now, but the peer's thread may still be taking the messages, so
    // the test waits up to 5 s.
    ASSERT_TRUE(peer_->WaitForMessages(2, 5000));
    auto messages = peer_->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::vector<uint8_t>(data.begin(), data.begin() + 512));
    EXPECT_EQ(messages[1], std::vector<uint8_t>(data.begin() + 512, data.end()));

    // The printer answers after the port was unlocked; the next read still gets it.
    const std::vector<uint8_t> status = testsupport::StatusReply().Country(0);
    ASSERT_TRUE(peer_->Send(status));
    uint8_t reply[32] = {};
    uint32_t read = 0;
    // A 32-byte read can only equal the reply if the status block is 32 bytes long; the last check
    // asserts exactly that.
    EXPECT_EQ(readEz(reply, 32, &read, 2000, 512), 1);
    EXPECT_EQ(read, 32u);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 32), status);
    // Only one connection was ever accepted: the locked write, the unlock and the unlocked read
    // all used the same one.
    EXPECT_EQ(peer_->Connections(), 1);
}

TEST_F(Rivlet2ModuleTest, PortHeldElsewhereIsRefusedAfterTheBudget)
{
    auto lock = Bind<PFN_QMLockPort>("QMLockPort");
    auto unlock = Bind<PFN_QMUnlockPort>("QMUnlockPort");
    ASSERT_TRUE(lock && unlock);

    // Opens the same named mutex the library takes for the test's device, and takes it without
    // waiting, as another process holding the port would.
    auto holder = platform::NamedMutex::Open(testsupport::UsbPortMutexName(testsupport::kTestUsbDevicePath));
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Wait(0), platform::MutexWaitResult::Acquired);

    auto start = std::chrono::steady_clock::now();
    // A 1000 ms budget against a held port ends in failure (0).
    EXPECT_EQ(lock(nullptr, "USB001", 1000), 0);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(990)); // two waits of 500 ms
    // The upper bound catches a lock that waits far past its budget.
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
    // The library gave up before it ever opened the device, so the peer saw no connection.
    EXPECT_EQ(peer_->Connections(), 0);

    holder->Release();
    // Once the holder lets go, the same call takes the port at once.
    EXPECT_EQ(lock(nullptr, "USB001", 1000), 1);
    EXPECT_EQ(unlock(), 1);
}

// A printer that goes away while the port is locked fails the next transfer at
// once, and the caller can ask which device went and why; the next call forgets it.
TEST_F(Rivlet2ModuleTest, DeviceThatWentAwayFailsAtOnceAndIsNamed)
{
    auto lock = Bind<PFN_QMLockPort>("QMLockPort");
    auto unlock = Bind<PFN_QMUnlockPort>("QMUnlockPort");
    auto write = Bind<PFN_QMWriteFileWithPacketSize>("QMWriteFileWithPacketSize");
    auto lastError = Bind<PFN_QMGetLastDeviceError>("QMGetLastDeviceError");
    ASSERT_TRUE(lock && unlock && write && lastError);
    // Large enough for the socket path and its terminator.
    char endpoint[260] = {};
    int error = 0;

    ASSERT_EQ(lock(nullptr, "USB001", 1000), 1);
    // Before any failure there is no device error to report, so the call returns 0.
    EXPECT_EQ(lastError(endpoint, sizeof endpoint, &error), 0);
    // Taken by the peer before it hangs up, else it would take it afterwards.
    for (int i = 0; i < 500 && peer_->Connections() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The lock connected within the 5 s of polling above.
    ASSERT_EQ(peer_->Connections(), 1);
    peer_->HangUp();
    std::vector<uint8_t> data(4000, 0x41);
    uint32_t written = 0;
    // The peer's thread hangs up a moment later; until then writes still go out.
    // Once it has, the next write fails at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Writes go on until one fails or 20 s pass; each write that succeeds is followed by a 20 ms
    // pause.
    int ok = 1;
    while (ok == 1 && std::chrono::steady_clock::now() < until) {
        ok = write(nullptr, "USB001", data.data(), static_cast<uint32_t>(data.size()), &written, 20000, 512);
        if (ok == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(ok, 0);
    const auto start = std::chrono::steady_clock::now();
    // A further write must also fail, and well inside its own 20000 ms timeout, since the device
    // is known to be gone.
    EXPECT_EQ(write(nullptr, "USB001", data.data(), static_cast<uint32_t>(data.size()), &written, 20000, 512), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    // Returns 1 and fills the endpoint and error code of the device that failed.
    ASSERT_EQ(lastError(endpoint, sizeof endpoint, &error), 1);
    EXPECT_EQ(std::string(endpoint), Root().Path() + "/usb.sock");
    // The library's error code is one that platform::IsDeviceGoneError classifies as a vanished
    // device.
    EXPECT_TRUE(platform::IsDeviceGoneError(error)) << error;
    // Cut to the caller's buffer.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    ASSERT_EQ(lastError(small, sizeof small, &error), 1);
    // A 5-byte buffer takes 4 characters and a terminator; the 'x' fill shows the terminator was
    // written.
    EXPECT_EQ(std::string(small), (Root().Path() + "/usb.sock").substr(0, 4));

    EXPECT_EQ(unlock(), 1);
    // The unlock forgot the recorded failure, so there is nothing left to report.
    EXPECT_EQ(lastError(endpoint, sizeof endpoint, &error), 0);
}

TEST_F(Rivlet2ModuleTest, UnloadingReleasesALockedPortAndItsConnection)
{
    auto lock = Bind<PFN_QMLockPort>("QMLockPort");
    ASSERT_TRUE(lock);
    ASSERT_EQ(lock(nullptr, "USB001", 1000), 1);

    // A second opener of the same named mutex stands in for another program wanting the port.
    auto other = platform::NamedMutex::Open(testsupport::UsbPortMutexName(testsupport::kTestUsbDevicePath));
    ASSERT_TRUE(other);
    // While the library holds the lock, a zero-length wait cannot take the mutex.
    EXPECT_EQ(other->Wait(0), platform::MutexWaitResult::TimedOut);

    Unload();
    // Unloading the library closes its connection, which the peer sees as a hang-up, and lets go
    // of the mutex.
    EXPECT_TRUE(peer_->WaitForHangUps(1, 5000));
    EXPECT_EQ(other->Wait(0), platform::MutexWaitResult::Acquired);
}

} // namespace
} // namespace rivlet2test
