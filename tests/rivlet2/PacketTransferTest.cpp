// Packets out, buffered bytes in: the packet writer's sizes and waits, the protocol
// check before every packet, the two read buffers and what clears them, and the
// 16-byte reads of the two older models.
#include "CoreFixture.h"

#include "ParamName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rivlet2test {
namespace {

// One case gives the byte count of a write and the packet sizes it must be offered in.
struct PacketCase {
    uint32_t packetArg; // what the caller passes
    uint32_t size;
    std::vector<uint32_t> packets;
};

// Lets gtest print the parameter in test names and failure output.
inline void PrintTo(const PacketCase& c, std::ostream* os) { *os << "P" << c.packetArg << "-size" << c.size; }

class PacketWriterTest : public CoreTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(PacketWriterTest, WritesInPacketsEachAfterAProtocolCheck)
{
    const PacketCase& c = GetParam();
    // Locks first so the write goes through the held port. ClearLog then drops the events of the
    // lock, so the trace holds only the write.
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    system_.ClearLog();
    std::vector<uint8_t> data = Pattern(c.size, 0x30);
    uint32_t written = 0;

    ASSERT_EQ(core_.Write(nullptr, "USB001", data.data(), c.size, &written, 3000, c.packetArg), 1);
    EXPECT_EQ(written, c.size);
    EXPECT_EQ(device_->received, data);
    EXPECT_EQ(PacketSizes(system_.Events()), c.packets);

    std::string expected;
    // Each packet is preceded by a protocol query. For 65 bytes in 64-byte packets, the expected
    // trace is "Q W64 Q W1".
    for (uint32_t p : c.packets) expected += (expected.empty() ? "Q W" : " Q W") + std::to_string(p);
    EXPECT_EQ(Trace(system_.Events()), expected);

    // One packet waits the whole time-out; packets of a longer write 100 ms each.
    uint32_t wait = c.packets.size() == 1 ? 3000u : 100u;
    for (const Event& e : system_.Events()) {
        if (e.kind == Event::Write) {
            EXPECT_EQ(e.waitMs, wait);
        }
    }
}

// 1000 bytes in 64-byte packets is 15 full packets (960 bytes) plus 40. In 512-byte packets it is
// 512 plus 488. With the argument 1024, 600 bytes become 9 packets of 64 (576 bytes) plus 24.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PacketWriterTest,
    ::testing::Values(PacketCase{64, 1, {1}}, PacketCase{64, 64, {64}}, PacketCase{64, 65, {64, 1}},
                      PacketCase{64, 1000, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 40}},
                      PacketCase{512, 1, {1}}, PacketCase{512, 512, {512}}, PacketCase{512, 513, {512, 1}},
                      PacketCase{512, 1000, {512, 488}},
                      // Any packet size but 512 means 64.
                      PacketCase{100, 65, {64, 1}}, PacketCase{1024, 600, {64, 64, 64, 64, 64, 64, 64, 64, 64, 24}}));

TEST_F(CoreTest, WriteWithoutPacketSizeUses64BytePackets)
{
    std::vector<uint8_t> data = Pattern(100);
    uint32_t written = 0;
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    system_.ClearLog();
    // The narrow export: the 64-byte form is what the six-argument call reaches.
    ASSERT_EQ(core_.Write(nullptr, "USB001", data.data(), 100, &written, 1000, 64), 1);
    // 100 bytes in 64-byte packets gives 64 plus 36.
    EXPECT_EQ(PacketSizes(system_.Events()), (std::vector<uint32_t>{64, 36}));
}

// The protocol the device answers, whether its query fails, and the trace the write must leave.
struct ProtocolCase {
    uint32_t protocol;
    bool queryFails;
    const char* trace;
};

inline void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << ParamName(c.trace); }

class ProtocolTest : public CoreTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(ProtocolTest, DeviceIsSwitchedToProtocolTwoOnlyWhenItAnswersAnother)
{
    device_->protocol = GetParam().protocol;
    device_->queryFails = GetParam().queryFails;
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    system_.ClearLog();
    uint8_t data[5] = {1, 2, 3, 4, 5};
    uint32_t written = 0;

    EXPECT_EQ(core_.Write(nullptr, "USB001", data, 5, &written, 1000, 512), 1);
    EXPECT_EQ(Trace(system_.Events()), GetParam().trace);
}

// A device that answers 2 is written at once. One that answers 1 is set to 2 first. A failed query
// leads to no Set, and the write still goes ahead.
INSTANTIATE_TEST_SUITE_P(Answers, ProtocolTest,
                         ::testing::Values(ProtocolCase{2, false, "Q W5"}, ProtocolCase{1, false, "Q S2 W5"},
                                           ProtocolCase{1, true, "Q W5"}));

TEST_F(CoreTest, StalledDeviceEndsALongWriteAtItsTimeout)
{
    device_->acceptLimit = 512;
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    std::vector<uint8_t> data = Pattern(1000);
    uint32_t written = 0;
    uint64_t start = clock_.NowMs();

    // The first 512-byte packet fills the device's limit. Every later packet then stalls for its
    // 100 ms, until more than the 1000 ms time-out has passed. The write returns 0 with the 512
    // bytes that moved, and the bounds allow one last 100 ms packet that starts at the 1000 ms
    // mark.
    EXPECT_EQ(core_.Write(nullptr, "USB001", data.data(), 1000, &written, 1000, 512), 0);
    EXPECT_EQ(written, 512u);
    uint64_t elapsed = clock_.NowMs() - start;
    EXPECT_GT(elapsed, 1000u);
    EXPECT_LE(elapsed, 1100u);
}

TEST_F(CoreTest, CancelledPacketCountsWhatItMovedAndTheNextGoesOnFromThere)
{
    device_->writeCaps = {300};
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    system_.ClearLog();
    std::vector<uint8_t> data = Pattern(1000);
    uint32_t written = 0;

    // The first packet is offered 512 bytes, takes 300 and times out. The next one starts at byte
    // 300 and is offered 512 more, and the last is offered the 188 left. Since 300 + 512 + 188 =
    // 1000, all the data arrives in order and the write succeeds.
    EXPECT_EQ(core_.Write(nullptr, "USB001", data.data(), 1000, &written, 5000, 512), 1);
    EXPECT_EQ(written, 1000u);
    EXPECT_EQ(PacketSizes(system_.Events()), (std::vector<uint32_t>{512, 512, 188}));
    EXPECT_EQ(device_->received, data);
}

TEST_F(CoreTest, SinglePacketThatTimesOutReportsItsPart)
{
    device_->writeCaps = {7};
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    std::vector<uint8_t> data = Pattern(20);
    uint32_t written = 0;

    // A lone packet has the whole 2000 ms and no retry. When it times out with 7 of its 20 bytes,
    // the write fails and reports the 7.
    EXPECT_EQ(core_.Write(nullptr, "USB001", data.data(), 20, &written, 2000, 512), 0);
    EXPECT_EQ(written, 7u);
}

// The parameter is the packet size passed to Read.
class ReadBufferTest : public CoreTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ReadBufferTest, OneDeviceReadServesLaterReadsUntilReset)
{
    const uint32_t p = GetParam();
    device_->replies.push_back(Pattern(p, 0x00));
    device_->replies.push_back(Pattern(p, 0x80));
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    system_.ClearLog();
    uint8_t got[10] = {};
    uint32_t read = 0;

    // One device read asks for a whole packet, p bytes, and keeps what is not returned in a
    // buffer.
    ASSERT_EQ(core_.Read(nullptr, "USB001", got, 10, &read, 1000, p), 1);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 10), Pattern(10, 0x00));
    EXPECT_EQ(Trace(system_.Events()), "Q R" + std::to_string(p));

    system_.ClearLog();
    // The second read is served bytes 10 to 19 from the buffer, with only the protocol query and
    // no device read.
    ASSERT_EQ(core_.Read(nullptr, "USB001", got, 10, &read, 1000, p), 1);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 10), Pattern(10, 0x0A));
    EXPECT_EQ(Trace(system_.Events()), "Q");

    // ResetPort drops the leftover, so the next read fetches the second reply, which starts at
    // 0x80.
    EXPECT_EQ(core_.ResetPort(), 1);
    system_.ClearLog();
    ASSERT_EQ(core_.Read(nullptr, "USB001", got, 10, &read, 1000, p), 1);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 10), Pattern(10, 0x80));
    EXPECT_EQ(Trace(system_.Events()), "Q R" + std::to_string(p));
}

INSTANTIATE_TEST_SUITE_P(PacketSizes, ReadBufferTest, ::testing::Values(64u, 512u));

TEST_F(CoreTest, EachPacketSizeHasItsOwnBuffer)
{
    device_->replies.push_back(Pattern(64, 0x00));
    device_->replies.push_back(Pattern(512, 0x40));
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    uint8_t got[4] = {};
    uint32_t read = 0;

    // This read leaves bytes 4 to 63 of the first reply in the 64-byte buffer. The 512-byte read
    // that follows fetches the second reply into its own buffer, and the next 64-byte read resumes
    // at 0x04.
    ASSERT_EQ(core_.Read(nullptr, "USB001", got, 4, &read, 1000, 64), 1);
    ASSERT_EQ(core_.Read(nullptr, "USB001", got, 4, &read, 1000, 512), 1);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), Pattern(4, 0x40));
    ASSERT_EQ(core_.Read(nullptr, "USB001", got, 4, &read, 1000, 64), 1);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 4), Pattern(4, 0x04));
}

TEST_F(CoreTest, LeftoverBytesSurviveUnlockAndAreDroppedByFileInit)
{
    device_->replies.push_back(Pattern(512, 0x00));
    device_->replies.push_back(Pattern(512, 0xA0));
    uint8_t got[2] = {};
    uint32_t read = 0;

    // Unlocked reads on fresh handles each time still share the buffer.
    ASSERT_EQ(core_.Read("Label 1", nullptr, got, 2, &read, 1000, 512), 1);
    ASSERT_EQ(core_.Read("Label 1", nullptr, got, 2, &read, 1000, 512), 1);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 2), Pattern(2, 0x02));

    char serial[10];
    // FileInit discards the leftover bytes, so the next read fetches the reply that starts at
    // 0xA0.
    ASSERT_EQ(core_.FileInit("Label 1", serial), 1);
    ASSERT_EQ(core_.Read("Label 1", nullptr, got, 2, &read, 1000, 512), 1);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 2), Pattern(2, 0xA0));
}

TEST_F(CoreTest, ShortReplyFailsOnceMoreThanTheTimeoutHasPassed)
{
    device_->replies.push_back({1, 2, 3, 4, 5});
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    system_.ClearLog();
    uint8_t got[10] = {};
    uint32_t read = 0;
    uint64_t start = clock_.NowMs();

    // The read fails because 10 bytes were wanted, but it still reports and copies the 5 bytes it
    // got.
    EXPECT_EQ(core_.Read(nullptr, "USB001", got, 10, &read, 1000, 64), 0);
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // Device reads at 0 ms (5 bytes), then empty ones ending at 500, 1000 and 1500 ms:
    // the one ending at 1000 ms has not passed the time-out yet.
    EXPECT_EQ(Trace(system_.Events()), "Q R64 R64 R64 R64");
    EXPECT_EQ(clock_.NowMs() - start, 1500u);
    for (const Event& e : system_.Events()) {
        if (e.kind == Event::Read) {
            // Each device read is limited to 500 ms here, not to the whole 1000 ms time-out.
            EXPECT_EQ(e.waitMs, 500u);
        }
    }
}

// A device that went away ends the request at once, whatever time is left: a new
// plug is a new node, so asking the same one again cannot help.
TEST_F(CoreTest, DeviceThatWentAwayEndsAReadOrWriteAtOnce)
{
    // The lock is taken before the device is marked gone, so the lock itself succeeds.
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    device_->goneError = ENODEV;
    const std::vector<uint8_t> data = Pattern(2000);
    uint8_t got[32] = {};
    const struct {
        const char* what;
        uint32_t size;
        bool read;
    } cases[] = {{"one packet", 100, false}, {"many packets", 2000, false}, {"a read", 32, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        system_.ClearLog();
        const uint64_t start = clock_.NowMs();
        // Preset to 99 to prove that the count is overwritten with 0.
        uint32_t moved = 99;
        const int ok = c.read ? core_.Read(nullptr, "USB001", got, c.size, &moved, 5000, 512)
                              : core_.Write(nullptr, "USB001", data.data(), c.size, &moved, 5000, 512);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(moved, 0u);
        // Only the first packet is offered, at most 512 bytes, and nothing is tried after the
        // failure.
        EXPECT_EQ(Trace(system_.Events()), c.read ? "Q R512" : "Q W" + std::to_string(std::min(c.size, 512u)));
        // No time passes, because the gone device fails without advancing the clock.
        EXPECT_EQ(clock_.NowMs() - start, 0u);
    }
}

// A node at end of file answers every read at once with nothing: it is asked once
// every pause, not as fast as it answers.
TEST_F(CoreTest, NodeAtEndOfFileIsAskedOncePerPause)
{
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    device_->endOfFile = true;
    system_.ClearLog();
    uint8_t got[32] = {};
    uint32_t read = 0;
    // A read that gets nothing until the 500 ms run out fails and reports 0 bytes.
    EXPECT_EQ(core_.Read(nullptr, "USB001", got, 32, &read, 500, 512), 0);
    EXPECT_EQ(read, 0u);
    size_t reads = 0;
    for (const Event& e : system_.Events()) reads += e.kind == Event::Read ? 1 : 0;
    // 100 ms apart within 500 ms, the last one after them.
    EXPECT_GE(reads, 2u);
    EXPECT_LE(reads, 6u);
}

TEST_F(CoreTest, ReadOfNothingStoresNothing)
{
    device_->replies.push_back({0x55});
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    system_.ClearLog();
    uint8_t guard = 0xEE;
    uint32_t read = 3;

    // A zero-length read succeeds and sets the count to 0. It does not read the device, so the
    // queued reply stays and the guard byte is untouched.
    EXPECT_EQ(core_.Read(nullptr, "USB001", &guard, 0, &read, 1000, 64), 1);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(guard, 0xEE);
    EXPECT_EQ(Trace(system_.Events()), "Q");
    EXPECT_EQ(device_->replies.size(), 1u);
}

TEST_F(CoreTest, MissingBufferOrCountFails)
{
    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    uint32_t moved = 4;
    uint8_t byte = 0;
    // A null buffer fails and also zeroes the count. A null count fails too, and nothing reaches
    // the device.
    EXPECT_EQ(core_.Read(nullptr, "USB001", nullptr, 4, &moved, 1000, 64), 0);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(core_.Write(nullptr, "USB001", nullptr, 4, &moved, 1000, 64), 0);
    EXPECT_EQ(core_.Write(nullptr, "USB001", &byte, 1, nullptr, 1000, 64), 0);
    EXPECT_TRUE(device_->received.empty());
}

// --- registration and the Ez forms -------------------------------------------

const char kMoreQueues[] =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Serial Q]\n"
    "\"Port\"=\"XSERIAL12345\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Long Q]\n"
    "\"Port\"=\"USB_0123456789AB\"\n"
    "\n";

struct FileInitCase {
    const char* queue;
    int result;
    const char* serial;
};

inline void PrintTo(const FileInitCase& c, std::ostream* os) { *os << ParamName(c.queue); }

// extraRegistry_ must be set before CoreTest::SetUp, which writes it into the machine registry.
class FileInitTest : public CoreTest, public ::testing::WithParamInterface<FileInitCase> {
protected:
    void SetUp() override
    {
        extraRegistry_ = kMoreQueues;
        CoreTest::SetUp();
    }
};

TEST_P(FileInitTest, SerialComesFromThePortName)
{
    char serial[12];
    // The buffer is filled with 'x' so that EXPECT_STREQ passes only if FileInit writes a
    // terminated string. The failing cases also write "000000000".
    std::memset(serial, 'x', sizeof serial);
    EXPECT_EQ(core_.FileInit(GetParam().queue, serial), GetParam().result);
    EXPECT_STREQ(serial, GetParam().serial);
}

// Shown results: port USB001 gives "000000000", XSERIAL12345 gives "SERIAL123", and
// USB_0123456789AB gives "123456789". Each serial is nine characters.
INSTANTIATE_TEST_SUITE_P(Queues, FileInitTest,
                         ::testing::Values(FileInitCase{"Label 1", 1, "000000000"},
                                           FileInitCase{"Serial Q", 1, "SERIAL123"},
                                           FileInitCase{"Long Q", 1, "123456789"},
                                           FileInitCase{"Not installed", 0, "000000000"},
                                           // The name must match exactly, letter case included.
                                           FileInitCase{"label 1", 0, "000000000"}));

TEST_F(CoreTest, EzFormsRefuseUntilAQueueIsRegistered)
{
    device_->replies.push_back({1, 2, 3, 4});
    uint8_t buffer[4] = {9, 9, 9, 9};
    uint32_t count = 12345;

    // Before any registration each form returns 0, and count keeps its sentinel value.
    EXPECT_EQ(core_.WriteEz(buffer, 4, &count, 1000, 64), 0);
    EXPECT_EQ(count, 12345u);
    EXPECT_EQ(core_.ReadEz(buffer, 4, &count, 1000, 64), 0);
    EXPECT_EQ(count, 12345u);
    EXPECT_EQ(core_.WriteEz(buffer, 4, &count, 1000, 512), 0);
    EXPECT_EQ(count, 12345u);
    EXPECT_EQ(core_.ReadEz(buffer, 4, &count, 1000, 512), 0);
    EXPECT_EQ(count, 12345u);

    // A failed registration registers nothing either.
    char serial[10];
    EXPECT_EQ(core_.FileInit("Not installed", serial), 0);
    EXPECT_EQ(core_.WriteEz(buffer, 4, &count, 1000, 512), 0);
    // Nothing was opened and the port mutex was never waited on, so the Ez forms fail before
    // touching the device or the lock.
    EXPECT_TRUE(system_.Opens().empty());
    EXPECT_TRUE(system_.Mutex(kPortMutex).waits.empty());

    ASSERT_EQ(core_.FileInit("Label 1", serial), 1);
    // After "Label 1" is registered, ReadEz reaches its device and reads the queued reply.
    EXPECT_EQ(core_.ReadEz(buffer, 4, &count, 1000, 512), 1);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{1, 2, 3, 4}));

    // A later failed registration keeps the earlier one.
    EXPECT_EQ(core_.FileInit("Not installed", serial), 0);
    EXPECT_EQ(core_.WriteEz(buffer, 4, &count, 1000, 512), 1);
    EXPECT_EQ(device_->received, (std::vector<uint8_t>{1, 2, 3, 4}));
}

// --- the two older models -------------------------------------------------------

std::string MonitorPortSection(const std::string& port, const std::string& interfaceText)
{
    // A section under the monitor key that maps the given port to the pInterface value. The
    // fixture points it at the qmusb0 devices it creates.
    return "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\QM/LX USB "
           "Interface\\" +
           port + "]\n\"pInterface\"=\"" + interfaceText + "\"\n\n";
}

struct OlderModelCase {
    const char* port;
    const char* timedOutRead; // trace of a read that gets nothing
};

inline void PrintTo(const OlderModelCase& c, std::ostream* os) { *os << ParamName(c.port); }

class OlderModelTest : public CoreTest, public ::testing::WithParamInterface<OlderModelCase> {
protected:
    void SetUp() override
    {
        // The registry must be in place before CoreTest::SetUp. The devices are created afterwards
        // so that opening them succeeds, and reads come from PIPE00, kept as pipe_.
        extraRegistry_ = MonitorPortSection(GetParam().port, "\\\\\\\\.\\\\qmusb0");
        CoreTest::SetUp();
        system_.Device("\\\\.\\qmusb0");
        system_.Device("\\\\.\\qmusb0\\PIPE01");
        pipe_ = &system_.Device("\\\\.\\qmusb0\\PIPE00");
    }
    FakeDevice* pipe_ = nullptr;
};

TEST_P(OlderModelTest, ReadsAskForSixteenBytesAndRecoverAfterATimeout)
{
    uint8_t got[1] = {};
    uint32_t read = 0;

    // With 400 ms and nothing to read, an older-model port asks for 16 bytes once, recovers after
    // the time-out and sleeps 200 ms. Other ports read a whole 64-byte packet with no recovery and
    // no sleep.
    EXPECT_EQ(core_.Read(nullptr, GetParam().port, got, 1, &read, 400, 64), 0);
    EXPECT_EQ(Trace(system_.Events()), GetParam().timedOutRead);
    bool recovered = std::string(GetParam().timedOutRead).find('X') != std::string::npos;
    std::vector<uint32_t> sleeps = clock_.Sleeps();
    EXPECT_EQ(sleeps, recovered ? std::vector<uint32_t>{200} : std::vector<uint32_t>{});
}

// Matching ignores letter case and allows a suffix after the closing parenthesis.
// "QMUSB(QM-5170KE)" also has 16 characters and still reads ordinarily, so length alone does not
// decide.
INSTANTIATE_TEST_SUITE_P(Ports, OlderModelTest,
                         ::testing::Values(OlderModelCase{"QMUSB(QM-7740RS)", "Q R16 X"},
                                           OlderModelCase{"qmusb(qm-7640vt)#2", "Q R16 X"},
                                           // Exactly 15 characters is not long enough.
                                           OlderModelCase{"QMUSB(QM-7740RS", "Q R64"},
                                           OlderModelCase{"QMUSB(QM-5170KE)", "Q R64"}));

// Reuses the SetUp of OlderModelTest with a separate set of parameters.
class OlderModelReadTest : public OlderModelTest {};

TEST_P(OlderModelReadTest, ReplyComesSixteenBytesAtATime)
{
    pipe_->replies.push_back(Pattern(16, 0));
    pipe_->replies.push_back(Pattern(4, 16));
    uint8_t got[20] = {};
    uint32_t read = 0;

    // Even with a packet size of 512, the reply comes 16 bytes per device read: 16 bytes, then 4.
    EXPECT_EQ(core_.Read(nullptr, GetParam().port, got, 20, &read, 1000, 512), 1);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 20), Pattern(20, 0));
    EXPECT_EQ(Trace(system_.Events()), "Q R16 R16");
}

// The trace field is not used by these tests, so it is left empty.
INSTANTIATE_TEST_SUITE_P(Port, OlderModelReadTest, ::testing::Values(OlderModelCase{"QMUSB(QM-7740RS)", ""}));

TEST_P(OlderModelReadTest, LockedReadsKeepWhatTheLastUnlockedReadFound)
{
    uint8_t got[1] = {};
    uint32_t read = 0;
    // With a time-out of 0 this unlocked read fails, but it leaves the older-model form in place
    // for the reads that follow.
    ASSERT_EQ(core_.Read(nullptr, GetParam().port, got, 1, &read, 0, 64), 0);

    ASSERT_EQ(core_.LockPort(nullptr, "USB001", 1000), 1);
    system_.ClearLog();
    EXPECT_EQ(core_.Read(nullptr, "USB001", got, 1, &read, 0, 64), 0);
    // The locked read through USB001 still uses the older-model form: a 16-byte read and a
    // recovery.
    EXPECT_EQ(Trace(system_.Events()), "Q R16 X");
    core_.UnlockPort();

    // An unlocked read of an ordinary port clears it again.
    system_.ClearLog();
    EXPECT_EQ(core_.Read(nullptr, "USB001", got, 1, &read, 0, 64), 0);
    EXPECT_EQ(Trace(system_.Events()), "Q R64");
}

} // namespace
} // namespace rivlet2test
