// The port lock: waits for the named mutex in 500 ms steps, the kept handles of a
// locked port, and what every way out leaves behind.
#include "CoreFixture.h"

#include "ParamName.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace rivlet2test {
namespace {

// A wait budget paired with the number of 500 ms waits it should cost against a held port.
struct WaitCase {
    uint32_t budgetMs;
    size_t waits;
};

// Names each parameter by its budget in the test output.
inline void PrintTo(const WaitCase& c, std::ostream* os) { *os << "budget" << c.budgetMs; }

class MutexBudgetTest : public CoreTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(MutexBudgetTest, BusyPortIsWaitedForInWholeSteps)
{
    const WaitCase c = GetParam();
    // The fake mutex named for the port's device records each wait's length and is held by another
    // party, so every wait times out.
    FakeMutexState& mutex = system_.Mutex(kPortMutex);
    mutex.heldElsewhere = true;

    EXPECT_EQ(core_.LockPort(nullptr, "USB001", c.budgetMs), 0);
    // The count is the budget divided by 500, rounded up, with at least one wait: 0 and 500 give
    // 1, 501 gives 2, 5000 gives 10 and 5001 gives 11.
    EXPECT_EQ(mutex.waits, std::vector<uint32_t>(c.waits, 500u));
    EXPECT_FALSE(core_.IsLocked());

    // An unlocked transfer waits the same way before giving up.
    mutex.waits.clear();
    uint8_t byte = 0x1B;
    // Starts at 77 to show that a failed transfer resets the count to 0.
    uint32_t written = 77;
    EXPECT_EQ(core_.Write(nullptr, "USB001", &byte, 1, &written, c.budgetMs, 512), 0);
    EXPECT_EQ(mutex.waits.size(), c.waits);
    EXPECT_EQ(written, 0u);

    // A port that was never taken opens no device and leaves no mutex alive.
    EXPECT_TRUE(system_.Opens().empty());
    EXPECT_EQ(system_.LiveMutexes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Budgets, MutexBudgetTest,
                         ::testing::Values(WaitCase{0, 1}, WaitCase{500, 1}, WaitCase{501, 2}, WaitCase{5000, 10},
                                           WaitCase{5001, 11}));

TEST_F(CoreTest, BudgetLeftAfterTheWaitsIsTheTransferTimeout)
{
    // The mutex stays busy for the first two 500 ms waits and is taken on the third.
    system_.Mutex(kPortMutex).busyWaits = 2;
    std::vector<uint8_t> data = Pattern(10);
    uint32_t written = 0;

    ASSERT_EQ(core_.Write(nullptr, "USB001", data.data(), 10, &written, 5000, 512), 1);
    ASSERT_EQ(PacketSizes(system_.Events()), std::vector<uint32_t>{10});
    // The two failed waits used 1000 ms of the 5000, so the single 10-byte packet, which is
    // smaller than 512, gets the remaining 4000 ms as its timeout.
    EXPECT_EQ(system_.Events().back().waitMs, 4000u);
    EXPECT_EQ(written, 10u);
}

// A second queue, "Label 2" on USB002, whose registry entries lead to a device path
// of its own.
const char kSecondDevicePath[] = "\\\\?\\usb#vid_2222&pid_2000#000000002#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
const char kSecondQueueRegistry[] =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 2]\n"
    "\"Port\"=\"USB002\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 2\\PnPData]\n"
    "\"DeviceInstanceId\"=\"USBPRINT\\\\TARVELLHX-5170K\\\\7&99999999&0&USB002\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_2222&Pid_2000\\000000002]\n"
    "\"ParentIdPrefix\"=\"7&99999999&0\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_2222&Pid_2000\\000000002\\Device Parameters]\n"
    "\"SymbolicName\"=\"\\\\??\\\\usb#vid_2222&pid_2000#000000002#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\"\n"
    "\n";

class TwoQueuesCoreTest : public CoreTest {
protected:
    void SetUp() override
    {
        // Must be set before the base setup runs, so the second queue's entries are there when
        // that setup reads them.
        extraRegistry_ = kSecondQueueRegistry;
        CoreTest::SetUp();
        // A fake device at the second path, so that port leads to something that can be opened.
        system_.Device(kSecondDevicePath);
    }
};

// The lock is the device's: two ports whose paths reach one printer take turns on
// it, whichever name a run gave; another printer has a lock of its own.
TEST_F(TwoQueuesCoreTest, PortsThatReachOneDeviceShareItsLock)
{
    // Giving the second device the first one's key makes both ports wait on the same mutex.
    system_.deviceKeys[kSecondDevicePath] = kDeviceKey;
    FakeMutexState& mutex = system_.Mutex(kPortMutex);
    mutex.heldElsewhere = true;
    uint8_t byte = 0x1B;
    uint32_t moved = 0;
    for (const char* port : {"USB001", "USB002"}) {
        SCOPED_TRACE(port);
        mutex.waits.clear();
        // errno is cleared first, so ETIMEDOUT can only come from this call.
        errno = 0;
        EXPECT_EQ(core_.LockPort(nullptr, port, 1000), 0);
        EXPECT_EQ(errno, ETIMEDOUT) << "busy, not missing";
        // A 1000 ms budget costs two 500 ms waits on the shared mutex, whichever port was named.
        EXPECT_EQ(mutex.waits.size(), 2u);
    }
    mutex.waits.clear();
    // Naming the queue "Label 2" leads to the same device, and so to the same busy lock.
    EXPECT_EQ(core_.Write("Label 2", nullptr, &byte, 1, &moved, 1000, 512), 0);
    EXPECT_EQ(mutex.waits.size(), 2u);
    EXPECT_TRUE(system_.Opens().empty());

    // A key of its own gives a mutex of its own, which nobody holds.
    system_.deviceKeys[kSecondDevicePath] = "printer 2";
    EXPECT_EQ(core_.LockPort(nullptr, "USB002", 1000), 1);
    // The mutex name is built from the device key: "printer 2" gives "Global\\printer 2 OpenPort".
    EXPECT_TRUE(system_.Mutex("Global\\printer 2 OpenPort").heldByUs);
    // The three handles of a taken port are all opened on the second device's path.
    EXPECT_EQ(system_.Opens().size(), 3u);
    EXPECT_EQ(system_.Opens()[0].path, kSecondDevicePath);
}

// A port that leads to no device has no lock to wait for: it fails at once, and
// says it is not busy.
TEST_F(CoreTest, APortWithoutADeviceFailsWithoutWaiting)
{
    system_.Mutex(kPortMutex).heldElsewhere = true;
    errno = 0;
    // USB009 has no registry entry, so there is no device and no mutex to wait for.
    EXPECT_EQ(core_.LockPort(nullptr, "USB009", 5000), 0);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_TRUE(system_.Mutex(kPortMutex).waits.empty());
    EXPECT_EQ(system_.LiveMutexes(), 0);
}

TEST_F(CoreTest, AbandonedMutexTakesThePort)
{
    // A mutex whose former owner died without releasing it is taken all the same.
    system_.Mutex(kPortMutex).abandoned = true;

    EXPECT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    EXPECT_TRUE(core_.IsLocked());
    EXPECT_TRUE(system_.Mutex(kPortMutex).heldByUs);
}

TEST_F(CoreTest, LockKeepsThreeHandlesAndTheMutexUntilUnlock)
{
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    ASSERT_EQ(system_.Opens().size(), 3u);
    // The handles are opened in a fixed order: read-write, then write, then read.
    EXPECT_EQ(system_.Opens()[0].access, rivlet2::DeviceAccess::ReadWrite);
    EXPECT_EQ(system_.Opens()[1].access, rivlet2::DeviceAccess::Write);
    EXPECT_EQ(system_.Opens()[2].access, rivlet2::DeviceAccess::Read);
    for (const auto& open : system_.Opens()) EXPECT_EQ(open.path, kDevicePath);
    EXPECT_EQ(system_.LiveHandles(), 3);
    EXPECT_TRUE(system_.Mutex(kPortMutex).heldByUs);

    EXPECT_EQ(core_.UnlockPort(), 1);
    EXPECT_FALSE(core_.IsLocked());
    EXPECT_EQ(system_.LiveHandles(), 0);
    EXPECT_EQ(system_.LiveMutexes(), 0);
    EXPECT_FALSE(system_.Mutex(kPortMutex).heldByUs);

    // Nothing held: nothing changes.
    EXPECT_EQ(core_.UnlockPort(), 1);
}

TEST_F(CoreTest, LockByQueueFindsThePortFromTheSpooler)
{
    // The queue's port, found from the spooler's entries, wins over the port argument.
    ASSERT_EQ(core_.LockPort("Label 1", "ignored", 1000), 1);
    EXPECT_TRUE(system_.Mutex(kPortMutex).heldByUs);
    EXPECT_EQ(system_.Opens().size(), 3u);
}

// A hold for a whole operation: the locks of the writes inside it only count, and
// their unlocks leave the port held until the hold itself lets go.
TEST_F(CoreTest, LocksOfTheLockedPortNestAndTheLastUnlockLetsGo)
{
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    system_.ClearLog();
    // The outer lock's waits are counted, so the inner locks can be shown to add none.
    size_t waitsBefore = system_.Mutex(kPortMutex).waits.size();

    EXPECT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    EXPECT_EQ(core_.LockPort("Label 1", nullptr, 1000), 1) << "the queue's port is the locked one";
    // While USB001 is held, a lock naming another port is refused.
    EXPECT_EQ(core_.LockPort(nullptr, "USB002", 1000), 0) << "another port while one is locked";
    // Two inner locks succeeded, each opening three handles, for six opens in all, yet only three
    // handles stay alive.
    EXPECT_EQ(system_.Opens().size(), 6u) << "each inner lock opens the handles afresh";
    EXPECT_EQ(system_.LiveHandles(), 3);
    EXPECT_EQ(system_.Mutex(kPortMutex).waits.size(), waitsBefore);
    system_.ClearLog();

    // A reset while the port is held succeeds.
    EXPECT_EQ(core_.ResetPort(), 1);
    // Each of the two successful inner locks is matched by one unlock, and neither lets go of the
    // port.
    for (int inner = 0; inner < 2; ++inner) {
        EXPECT_EQ(core_.UnlockPort(), 1);
        EXPECT_TRUE(core_.IsLocked());
        EXPECT_TRUE(system_.Mutex(kPortMutex).heldByUs);
        EXPECT_EQ(system_.LiveHandles(), 3);
    }
    uint8_t byte = 0x1B;
    uint32_t written = 0;
    EXPECT_EQ(core_.Write(nullptr, "USB001", &byte, 1, &written, 1000, 512), 1);
    EXPECT_EQ(device_->received, std::vector<uint8_t>{0x1B});
    EXPECT_TRUE(system_.Opens().empty()) << "on the kept handles";

    // The device is gone: an inner lock fails, and the hold stays.
    device_->opensFor[static_cast<unsigned>(rivlet2::DeviceAccess::Read)] = false;
    // The failed inner lock is not counted, so a single unlock below ends the hold.
    EXPECT_EQ(core_.LockPort(nullptr, "USB001", 1000), 0);
    EXPECT_TRUE(core_.IsLocked());
    EXPECT_TRUE(system_.Mutex(kPortMutex).heldByUs);
    device_->opensFor[static_cast<unsigned>(rivlet2::DeviceAccess::Read)] = true;

    EXPECT_EQ(core_.UnlockPort(), 1);
    EXPECT_FALSE(core_.IsLocked());
    EXPECT_FALSE(system_.Mutex(kPortMutex).heldByUs);
    EXPECT_EQ(system_.LiveHandles(), 0);
    EXPECT_EQ(core_.UnlockPort(), 1) << "nothing held: nothing changes";
    system_.ClearLog();
    // Taking the port again needs a fresh set of three opens.
    EXPECT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1) << "taken afresh";
    EXPECT_EQ(system_.Opens().size(), 3u);
}

struct MissingHandleCase {
    rivlet2::DeviceAccess refused;
};

// Names the refused handle in the test output.
inline void PrintTo(const MissingHandleCase& c, std::ostream* os)
{
    using rivlet2::DeviceAccess;
    *os << (c.refused == DeviceAccess::Read    ? "refusedRead"
            : c.refused == DeviceAccess::Write ? "refusedWrite"
                                               : "refusedReadWrite");
}

class MissingHandleTest : public CoreTest, public ::testing::WithParamInterface<MissingHandleCase> {};

TEST_P(MissingHandleTest, LockFailsAndReleasesEverything)
{
    // The fake device refuses to open only the handle with this access.
    device_->opensFor[static_cast<unsigned>(GetParam().refused)] = false;

    // Whichever of the three opens fails, the lock closes the handles already opened and releases
    // the mutex.
    EXPECT_EQ(core_.LockPort(nullptr, "USB001", 1000), 0);
    EXPECT_FALSE(core_.IsLocked());
    EXPECT_EQ(system_.LiveHandles(), 0);
    EXPECT_EQ(system_.LiveMutexes(), 0);
    EXPECT_FALSE(system_.Mutex(kPortMutex).heldByUs);

    // The same for an unlocked transfer.
    uint8_t byte = 0;
    // Starts at 5 to show that a failed read resets the count to 0.
    uint32_t read = 5;
    EXPECT_EQ(core_.Read(nullptr, "USB001", &byte, 1, &read, 1000, 512), 0);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(system_.LiveHandles(), 0);
    EXPECT_EQ(system_.LiveMutexes(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachHandle, MissingHandleTest,
                         ::testing::Values(MissingHandleCase{rivlet2::DeviceAccess::ReadWrite},
                                           MissingHandleCase{rivlet2::DeviceAccess::Write},
                                           MissingHandleCase{rivlet2::DeviceAccess::Read}));

TEST_F(CoreTest, LockedTransfersUseTheKeptHandlesWhateverIsNamed)
{
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    system_.ClearLog();
    size_t waitsBefore = system_.Mutex(kPortMutex).waits.size();
    device_->replies.push_back({0x80, 0x20, 0x42, 0x37});

    uint8_t reply[4] = {};
    uint32_t read = 0;
    // While the port is locked, a read naming another port (COM7) and a write naming a queue that
    // is not installed both go to the kept handles.
    EXPECT_EQ(core_.Read(nullptr, "COM7", reply, 4, &read, 1000, 64), 1);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 4), (std::vector<uint8_t>{0x80, 0x20, 0x42, 0x37}));

    uint8_t command[3] = {0x1B, 0x69, 0x53};
    uint32_t written = 0;
    EXPECT_EQ(core_.Write("Not installed", nullptr, command, 3, &written, 1000, 512), 1);
    EXPECT_EQ(device_->received, std::vector<uint8_t>(command, command + 3));

    EXPECT_TRUE(system_.Opens().empty());
    // Neither locked transfer opened a handle or waited on the mutex.
    EXPECT_EQ(system_.Mutex(kPortMutex).waits.size(), waitsBefore);
}

TEST_F(CoreTest, UnlockedTransferTakesAndReleasesThePortEachTime)
{
    std::vector<uint8_t> data = Pattern(3);
    uint32_t written = 0;
    // Each unlocked write takes the port, opens three handles and lets go of all of them before it
    // returns.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(core_.Write("Label 1", nullptr, data.data(), 3, &written, 1000, 512), 1);
        EXPECT_EQ(system_.LiveHandles(), 0);
        EXPECT_EQ(system_.LiveMutexes(), 0);
        EXPECT_FALSE(system_.Mutex(kPortMutex).heldByUs);
    }
    EXPECT_EQ(system_.Opens().size(), 6u);
    // Two writes, each with one successful wait on the mutex.
    EXPECT_EQ(system_.Mutex(kPortMutex).waits.size(), 2u);
    EXPECT_FALSE(core_.IsLocked());
}

TEST_F(CoreTest, UnlockedTransferNeedsAQueueOrAPort)
{
    uint8_t byte = 0;
    uint32_t moved = 9;
    // With neither a queue nor a port, the call fails and resets the count to 0.
    EXPECT_EQ(core_.Write(nullptr, nullptr, &byte, 1, &moved, 1000, 512), 0);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(core_.Read(nullptr, nullptr, &byte, 1, &moved, 1000, 512), 0);
    EXPECT_EQ(core_.LockPort(nullptr, nullptr, 1000), 0);
    // A queue that is not installed has no port to wait for.
    EXPECT_EQ(core_.Write("Not installed", nullptr, &byte, 1, &moved, 1000, 512), 0);
    // A queue that is not installed fails even when a port is also named.
    EXPECT_EQ(core_.LockPort("Not installed", "USB001", 1000), 0);
    EXPECT_TRUE(system_.Mutex(kPortMutex).waits.empty());
    EXPECT_TRUE(system_.Opens().empty());
}

TEST_F(CoreTest, MutexThatCannotBeCreatedFailsTheCall)
{
    // When the named mutex cannot be created, both the lock and an unlocked write fail before any
    // device is opened.
    system_.failMutexes = true;
    uint8_t byte = 0;
    uint32_t moved = 0;
    EXPECT_EQ(core_.LockPort(nullptr, "USB001", 1000), 0);
    EXPECT_EQ(core_.Write(nullptr, "USB001", &byte, 1, &moved, 1000, 512), 0);
    EXPECT_TRUE(system_.Opens().empty());
}

} // namespace
} // namespace rivlet2test
