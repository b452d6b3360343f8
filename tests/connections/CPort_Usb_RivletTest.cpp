// The USB port against a scripted USB port library: binding by name, the USB
// time-out from the settings, reading, chunked writing and the file-transfer
// protocol with its status replies, lengths and deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ConsoleCapture.h"
#include "FakeRivlet.h"
#include "StatusBlockBuilder.h"
#include "UsbFixture.h"
#include "common/ByteSource.h"
#include "connections/CPort_Usb_Rivlet.h"
#include "platform/process/Diagnostic.h"

namespace usbtest {
namespace {

using testsupport::FileStatusReply;

using Bytes = std::vector<uint8_t>;
using cnvtest::Concat;

// Every port that a test makes loads its library through fake_, so the fake records the opened
// paths, unloads, calls and lock counts, and measures the waits on the fixture's Clock. The queue
// kQueue is mapped to USB001 before each test.
class CPort_Usb_RivletTest : public UsbFixture {
protected:
    void SetUp() override
    {
        UsbFixture::SetUp();
        fake_.clock = &Clock();
        AddQueue(kQueue, "USB001");
    }

    // Each call binds a new library instance through the same fake, so the counts on fake_ add up
    // across ports.
    std::unique_ptr<CPort_Usb_Rivlet> MakePort() { return std::make_unique<CPort_Usb_Rivlet>(kQueue, fake_.Loader()); }
    // A port that has opened; the calls of Open and the hold it took are forgotten,
    // so the counts are those of what the test does next.
    std::unique_ptr<CPort_Usb_Rivlet> OpenedPort()
    {
        auto port = MakePort();
        // Some rows set lockResult to 0 to fail the operation under test, so Open gets a working
        // lock here and the row's value is put back afterwards.
        const int lockResult = fake_.lockResult;
        fake_.lockResult = 1;
        EXPECT_TRUE(port->Open(0));
        fake_.lockResult = lockResult;
        // Clearing the records does not release the hold that Open took; fake_.Locked() stays true
        // until the port ends.
        fake_.calls.clear();
        fake_.locks = fake_.unlocks = 0;
        return port;
    }
    // Names of the recorded library calls in call order, for comparing whole call sequences.
    std::vector<std::string> Functions() const
    {
        std::vector<std::string> out;
        for (const RivletCall& c : fake_.calls) out.push_back(c.function);
        return out;
    }

    FakeRivlet fake_;
};

// ---------------------------------------------------------------------------
// Binding

TEST_F(CPort_Usb_RivletTest, BindsTheLibraryFromTheProgramFolderAndUnloadsItOnDestruction)
{
    auto port = MakePort();
    ASSERT_EQ(fake_.openedPaths.size(), 1u);
    EXPECT_EQ(fake_.openedPaths[0], ProgramFolder() + "rivlet2.so");
    EXPECT_TRUE(port->IsDllLoaded());
    EXPECT_EQ(fake_.closes, 0);
    EXPECT_TRUE(port->Close());
    EXPECT_EQ(fake_.closes, 0) << "Close keeps the library";
    // Destroying the port, not Close, unloads the library.
    port.reset();
    EXPECT_EQ(fake_.closes, 1);
}

TEST_F(CPort_Usb_RivletTest, MissingLibraryOrFunctionLeavesThePortUnboundAndFailing)
{
    // The empty entry stands for a library that does not load at all; each other entry is one
    // function missing from a library that loads.
    const char* const kMissing[] = {
        "", // the library itself
        "QMFileInit",
        "QMWriteFileWithPacketSize",
        "QMReadFileWithPacketSize",
        "QMWriteFileWithPacketSizeEz",
        "QMReadFileWithPacketSizeEz",
        "QMResetPort",
        "QMUnlockPort",
        "QMLockPort",
    };
    for (const char* missing : kMissing) {
        SCOPED_TRACE(std::string("missing: ") + (*missing ? missing : "library"));
        FakeRivlet fake;
        fake.clock = &Clock();
        // With no library there is nothing to unload, so the expected close count is 0; with a
        // partial binding it is 1.
        fake.openSucceeds = *missing != '\0';
        if (*missing) fake.missingSymbols.insert(missing);
        {
            CPort_Usb_Rivlet port(kQueue, fake.Loader());
            EXPECT_FALSE(port.IsDllLoaded());
            EXPECT_EQ(fake.closes, fake.openSucceeds ? 1 : 0) << "a partial binding is unloaded";
            EXPECT_FALSE(port.Open(0));
            const Bytes data(8, 0x55);
            uint32_t count = 99;
            // 113 is what Write and SendFile return when the library is not bound, before any
            // other check.
            EXPECT_EQ(port.Write(data.data(), 8, &count), 113);
            EXPECT_EQ(port.SendFile(data.data(), 4, data.data(), 8, &count), 113);
            Bytes buffer(8);
            EXPECT_FALSE(port.Read(buffer.data(), 8, &count));
            // Read clears the count on failure, so the 99 set above must be gone.
            EXPECT_EQ(count, 0u);
        }
        EXPECT_EQ(fake.closes, fake.openSucceeds ? 1 : 0) << "unloaded once, not again";
        EXPECT_TRUE(fake.calls.empty()) << "no function of a partial binding was called";
    }
}

// ---------------------------------------------------------------------------
// Open and the USB time-out

TEST_F(CPort_Usb_RivletTest, UsbTimeoutComesFromTheSettingsWithItsFloorAndDefault)
{
    struct Row {
        const char* settings; // null: no file
        uint32_t timeout;
        bool notNumberLogged;
    };
    // No file gives 5000; values below 2000 rise to 2000; fractions are cut (7999.9 gives 7999);
    // huge values stop at 2147483647. A file without the key, or with a string value, logs the
    // type error and uses 5000. Text that is not JSON uses 5000 without that message.
    const Row kRows[] = {
        {nullptr, 5000, false},
        {"{\"usb_timeout\": 8000, \"SNMPTryCount\": 2}", 8000, false},
        {"{\"usb_timeout\": 1500}", 2000, false},
        {"{\"usb_timeout\": -1}", 2000, false},
        {"{\"usb_timeout\": 2000}", 2000, false},
        {"{\"usb_timeout\": 7999.9}", 7999, false},
        {"{\"usb_timeout\": 1e12}", 2147483647u, false},
        {"{\"usb_timeout\": \"9000\"}", 5000, true},
        {"{\"SNMPTryCount\": 4}", 5000, true},
        {"this is not JSON", 5000, false},
    };
    EnableDebugLog();
    const std::string settingsPath = Root().DataDir() + "/Tarvell/Zentag/Zentag_Settings.json";
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.settings ? row.settings : "(no file)");
        // Removes the previous row's file, so that the first row really sees no settings.
        std::remove(settingsPath.c_str());
        if (row.settings) WriteSettings(row.settings);
        // Only the log written after this point belongs to this row.
        const size_t logBefore = DebugLog().size();

        auto port = MakePort();
        ASSERT_TRUE(port->Open(0));
        EXPECT_EQ(port->UsbTimeoutMs(), row.timeout);

        // Drops the calls of Open, so that the checks below see only the write's own reset, lock
        // and write calls.
        fake_.calls.clear();
        const Bytes data(3, 0x1B);
        uint32_t written = 0;
        ASSERT_EQ(port->Write(data.data(), 3, &written), -1);
        ASSERT_EQ(fake_.CallsOf("QMLockPort").size(), 1u);
        // The same USB time-out is both the wait for the lock and the time-out of each write call.
        EXPECT_EQ(fake_.CallsOf("QMLockPort")[0].timeoutMs, row.timeout) << "the lock budget";
        EXPECT_EQ(fake_.CallsOf("QMWriteFileWithPacketSizeEz")[0].timeoutMs, row.timeout);

        const std::string log = DebugLog().substr(logBefore);
        // The log prints the value as an int, so the capped row expects 2147483647 there as well.
        EXPECT_NE(log.find("GetUsbTimeout - nUsbTimeout = " + std::to_string(static_cast<int>(row.timeout))),
                  std::string::npos);
        EXPECT_EQ(log.find("ERR - usb_timeout type is not number.") != std::string::npos, row.notNumberLogged);
    }
}

TEST_F(CPort_Usb_RivletTest, OpenRegistersTheQueueAndResetsTheWriteTimeLimit)
{
    auto port = MakePort();
    // A value set before Open does not survive it: Open puts the write time limit back to 5000 ms.
    port->SetTimeout(123);
    fake_.serial = "ABCDEFGHI";
    ASSERT_TRUE(port->Open(1));
    EXPECT_EQ(port->PortName(), "USB001");
    EXPECT_EQ(port->TimeLimitMs(), 5000u);
    EXPECT_TRUE(port->IsRegistered());
    // Open registers the queue, resets the port and takes the lock, in that order.
    EXPECT_EQ(Functions(), (std::vector<std::string>{"QMFileInit", "QMResetPort", "QMLockPort"}));
    EXPECT_EQ(fake_.calls[0].port, kQueue) << "QMFileInit gets the queue name";
    EXPECT_EQ(fake_.calls[2].port, "USB001");
    // The lock names the port only and passes no queue.
    EXPECT_TRUE(fake_.calls[2].nullQueue);
}

// The port holds the printer from its first Open to its end, once, whatever the
// operations inside do; a port that cannot be held does not open.
TEST_F(CPort_Usb_RivletTest, OpenHoldsThePortUntilThePortEnds)
{
    EnableDebugLog();
    {
        auto port = MakePort();
        ASSERT_TRUE(port->Open(0));
        // A second Open on a port that already holds the lock does not lock again.
        ASSERT_TRUE(port->Open(0));
        EXPECT_EQ(fake_.locks, 1) << "held once";
        EXPECT_TRUE(fake_.Locked());
        const Bytes data(4, 0x20);
        uint32_t written = 0;
        EXPECT_EQ(port->Write(data.data(), 4, &written), -1);
        EXPECT_TRUE(fake_.Locked()) << "the write's own unlock leaves the hold";
        EXPECT_EQ(fake_.unlocks, 1);
    }
    EXPECT_FALSE(fake_.Locked()) << "let go when the port ends";

    // With the lock refused, the next Open must fail after exactly one lock attempt.
    fake_.lockResult = 0;
    fake_.calls.clear();
    auto held = MakePort();
    EXPECT_FALSE(held->Open(0));
    EXPECT_EQ(fake_.CallsOf("QMLockPort").size(), 1u);
    EXPECT_NE(DebugLog().find("*ERR - Timeout with QMLockPort."), std::string::npos);
    held.reset();
    EXPECT_EQ(fake_.CallsOf("QMUnlockPort").size(), 0u) << "nothing held, nothing let go";
}

// The library compares queue names exactly, the spooler view without case: it gets
// the name as the view spells it, whatever letters the user typed.
TEST_F(CPort_Usb_RivletTest, OpenRegistersTheQueueAsTheSpoolerSpellsIt)
{
    for (const char* typed : {"Label 1", "label 1", "LABEL 1"}) {
        SCOPED_TRACE(typed);
        fake_.calls.clear();
        CPort_Usb_Rivlet port(typed, fake_.Loader());
        ASSERT_TRUE(port.Open(0));
        ASSERT_FALSE(fake_.CallsOf("QMFileInit").empty());
        // Whatever case was typed, QMFileInit receives kQueue, the spelling that AddQueue gave.
        EXPECT_EQ(fake_.CallsOf("QMFileInit")[0].port, kQueue);
    }
}

// A port that another run kept past the USB time-out names the wait among the
// run's causes; a lock that fails for want of a device does not.
TEST_F(CPort_Usb_RivletTest, APortAnotherRunKeptNamesTheWait)
{
    // The wait is reported in whole seconds rounded down (2400 ms gives 2 s). An ENODEV failure
    // notes no cause.
    const struct {
        int error;
        uint64_t waitedMs;
        const char* cause; // empty: none
    } cases[] = {
        {ETIMEDOUT, 5000, "Zentag: print queue Label 1: waited 5 s for another run on USB001\n"},
        {ETIMEDOUT, 2400, "Zentag: print queue Label 1: waited 2 s for another run on USB001\n"},
        {ENODEV, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waitedMs);
        fake_.lockResult = 0;
        fake_.lockErrno = c.error;
        fake_.lockWaitMs = c.waitedMs;
        auto port = MakePort();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(port->Open(0));
        // Writes the causes noted during the run to standard error, where the capture picks them
        // up.
        platform::ReportNotedCauses();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.cause);
    }
}

TEST_F(CPort_Usb_RivletTest, FailedOpenLeavesThePortUnusable)
{
    const Bytes data(4, 0x20);
    uint32_t count = 7;
    {
        SCOPED_TRACE("queue unknown");
        CPort_Usb_Rivlet port("No Such Queue", fake_.Loader());
        EXPECT_FALSE(port.Open(0));
        // A failed Open does not unload the library.
        EXPECT_TRUE(port.IsDllLoaded());
        EXPECT_TRUE(fake_.CallsOf("QMFileInit").empty());
        // Without a known queue there is no port name, and Write answers 0 without calling the
        // library.
        EXPECT_EQ(port.Write(data.data(), 4, &count), 0) << "no port name";
    }
    {
        SCOPED_TRACE("registration refused");
        // The library refuses registration, so Open stops before the port is usable.
        fake_.fileInitResult = 0;
        auto port = MakePort();
        EXPECT_FALSE(port->Open(0));
        fake_.calls.clear();
        EXPECT_EQ(port->Write(data.data(), 4, &count), 0);
        EXPECT_EQ(port->SendFile(data.data(), 4, data.data(), 4, &count), 0);
        Bytes buffer(4);
        EXPECT_FALSE(port->Read(buffer.data(), 4, &count));
        EXPECT_TRUE(fake_.calls.empty()) << "nothing reaches the printer before registration";
    }
}

// ---------------------------------------------------------------------------
// Read

TEST_F(CPort_Usb_RivletTest, ReadGathersForTwoSecondsAndStopsAtTheFirstFailedCallThatBroughtBytes)
{
    auto port = OpenedPort();
    // Two empty reads of 500 ms each, then one that brings five bytes.
    fake_.reads = {NothingRead(500), NothingRead(500), ReadStep({0x80, 0x20, 0x42, 0x37, 0x45})};
    Bytes buffer(32, 0xEE);
    uint32_t count = 0;
    ASSERT_TRUE(port->Read(buffer.data(), 32, &count));
    EXPECT_EQ(count, 5u);
    // The sixth byte keeps its 0xEE fill, so Read copied exactly the five bytes it counted.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 6), (Bytes{0x80, 0x20, 0x42, 0x37, 0x45, 0xEE}));
    const auto calls = fake_.CallsOf("QMReadFileWithPacketSizeEz");
    ASSERT_EQ(calls.size(), 3u);
    for (const RivletCall& c : calls) {
        // Every read call asks for the whole buffer, waits 500 ms and uses 512-byte packets.
        EXPECT_EQ(c.count, 32u);
        EXPECT_EQ(c.timeoutMs, 500u);
        EXPECT_EQ(c.packetSize, 512u);
    }
    EXPECT_TRUE(fake_.CallsOf("QMLockPort").empty()) << "reads never lock the port";
}

TEST_F(CPort_Usb_RivletTest, ReadOfNothingEndsAfterItsWindowOrAtOnceWithoutReadUntilTimeout)
{
    Bytes buffer(16);
    uint32_t count = 9;
    {
        SCOPED_TRACE("read until time-out");
        auto port = OpenedPort();
        const uint64_t start = Clock().NowMs();
        ASSERT_TRUE(port->Read(buffer.data(), 16, &count));
        EXPECT_EQ(count, 0u);
        // With read-until-time-out on, four empty calls of 500 ms fill the 2000 ms window before
        // Read gives up.
        EXPECT_EQ(fake_.CallsOf("QMReadFileWithPacketSizeEz").size(), 4u);
        EXPECT_EQ(Clock().NowMs() - start, 2000u);
    }
    {
        SCOPED_TRACE("read-until-time-out off");
        auto port = OpenedPort();
        port->SetReadUntilTimeout(false);
        count = 9;
        ASSERT_TRUE(port->Read(buffer.data(), 16, &count));
        EXPECT_EQ(count, 0u);
        // With it off, one empty call ends the read, still with success and a count of 0.
        EXPECT_EQ(fake_.CallsOf("QMReadFileWithPacketSizeEz").size(), 1u);
    }
}

TEST_F(CPort_Usb_RivletTest, ReadRefusesMissingArguments)
{
    auto port = OpenedPort();
    Bytes buffer(4);
    uint32_t count = 5;
    EXPECT_FALSE(port->Read(buffer.data(), 4, nullptr));
    EXPECT_FALSE(port->Read(nullptr, 4, &count));
    // The count is cleared even when Read refuses its arguments.
    EXPECT_EQ(count, 0u);
    count = 5;
    EXPECT_FALSE(port->Read(buffer.data(), 0, &count));
    EXPECT_EQ(count, 0u);
    // No argument refusal reaches the library.
    EXPECT_TRUE(fake_.calls.empty());
}

// ---------------------------------------------------------------------------
// Write

TEST_F(CPort_Usb_RivletTest, WriteSendsChunksOfHalfAMebibyteWithOnePauseAndProgress)
{
    auto port = OpenedPort();
    // 0x80001 is 524289 bytes: one full chunk of 0x80000 and then one byte.
    Bytes data(0x80001);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    uint32_t written = 0;
    testsupport::ConsoleCapture printed;
    const int32_t result = port->Write(data.data(), static_cast<uint32_t>(data.size()), &written);
    const std::string out = printed.Take();

    EXPECT_EQ(result, -1);
    EXPECT_EQ(written, 0x80001u);
    // One reset and one lock around the whole write, one call per chunk, then the write's own
    // unlock.
    EXPECT_EQ(Functions(), (std::vector<std::string>{"QMResetPort", "QMLockPort", "QMWriteFileWithPacketSizeEz",
                                                     "QMWriteFileWithPacketSizeEz", "QMUnlockPort"}));
    const RivletCall& lock = fake_.calls[1];
    EXPECT_TRUE(lock.nullQueue);
    EXPECT_EQ(lock.port, "USB001");
    const auto writes = fake_.CallsOf("QMWriteFileWithPacketSizeEz");
    EXPECT_EQ(writes[0].count, 0x80000u);
    EXPECT_EQ(writes[1].count, 1u);
    // The second call carries only the last byte, so the chunks follow each other with no overlap.
    EXPECT_EQ(writes[1].data, Bytes{data.back()});
    EXPECT_EQ(writes[0].packetSize, 512u);
    EXPECT_EQ(fake_.WrittenBytes(), data);
    EXPECT_EQ(Clock().Sleeps(), std::vector<uint32_t>{200}) << "a pause between chunks, none after the last";
    // After the first chunk, 524288 of 524289 bytes gives 99%, rounded down; the line ends with a
    // newline at 100%.
    EXPECT_EQ(out, "\rTransfer progress: 0%\rTransfer progress: 99%\rTransfer progress: 100%\n");
}

TEST_F(CPort_Usb_RivletTest, WriteOutcomes)
{
    struct Row {
        const char* name;
        uint32_t size;
        std::vector<Step> writes;
        int lockResult;
        int32_t result;
        uint32_t written;
        // Each write call is asked for everything that remains, so size minus its count is where
        // it began.
        std::vector<uint32_t> callOffsets; // where in the data each call began
    };
    // Rows: a short success goes on from 600; a failed call that still moved 100 bytes keeps them;
    // five 1000 ms calls reach the 5000 ms limit and give 302 once bytes have moved or 301 if none
    // did; a refused lock gives 200 with no write call.
    const Row kRows[] = {
        {"all at once", 1000, {}, 1, -1, 1000, {0}},
        {"short success continues", 1000, {WriteStep(1, 600)}, 1, -1, 1000, {0, 600}},
        {"failed call's bytes are kept",
         1000,
         {WriteStep(0, 100), WriteStep(0, 0), WriteStep(1, -1)},
         1,
         -1,
         1000,
         {0, 100, 100}},
        {"some bytes then the limit",
         1000,
         {WriteStep(0, 100, 1000), WriteStep(0, 0, 1000), WriteStep(0, 0, 1000), WriteStep(0, 0, 1000),
          WriteStep(0, 0, 1000)},
         1,
         302,
         100,
         {0, 100, 100, 100, 100}},
        {"nothing before the limit",
         1000,
         {WriteStep(0, 0, 1000), WriteStep(0, 0, 1000), WriteStep(0, 0, 1000), WriteStep(0, 0, 1000),
          WriteStep(0, 0, 1000), WriteStep(0, 0, 1000)},
         1,
         301,
         0,
         {0, 0, 0, 0, 0}},
        {"port held elsewhere", 1000, {}, 0, 200, 0, {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The steps are queued before OpenedPort, which clears the recorded calls but not the
        // queued steps.
        fake_.writes.assign(row.writes.begin(), row.writes.end());
        fake_.lockResult = row.lockResult;
        fake_.locks = fake_.unlocks = 0;
        auto port = OpenedPort();
        Bytes data(row.size);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
        uint32_t written = 77;
        EXPECT_EQ(port->Write(data.data(), row.size, &written), row.result);
        // When the lock is refused, written is not part of the row's expectation.
        if (row.lockResult != 0) {
            EXPECT_EQ(written, row.written);
        }

        std::vector<uint32_t> offsets;
        for (const RivletCall& c : fake_.CallsOf("QMWriteFileWithPacketSizeEz")) {
            // For example, the second call of the short-success row asks for 400, which is offset
            // 1000 - 400 = 600.
            offsets.push_back(row.size - c.count);
            if (!c.data.empty()) {
                // Byte i of the data is i, so a call's first byte confirms its start offset (the
                // sizes here stay below 256 only in the low byte, which is what the cast
                // compares).
                EXPECT_EQ(c.data[0], static_cast<uint8_t>(row.size - c.count));
            }
        }
        EXPECT_EQ(offsets, row.callOffsets);
        EXPECT_FALSE(fake_.Locked());
        EXPECT_EQ(fake_.unlocks, row.lockResult != 0 ? 1 : 0) << "a lock that was not taken is not released";
    }
}

// A file of any size that is never in memory: every piece is the same buffer.
class LargeSource final : public IByteSource {
public:
    // One chunk-sized buffer of 0x41 bytes stands for every piece, so 2 GB never has to exist in
    // memory.
    explicit LargeSource(uint32_t size) : size_(size), piece_(CPort_Usb_Rivlet::kChunkSize, 0x41) {}
    uint32_t Size() const override { return size_; }
    uint32_t Piece(uint64_t offset, uint32_t most, const uint8_t** bytes) override
    {
        // An offset at or past the end yields no bytes.
        if (offset >= size_) return 0;
        *bytes = piece_.data();
        // The smallest of the request, the buffer and what is left; the last of the 3815 pieces is
        // 2000000000 - 3814 × 524288 = 365568 bytes.
        return static_cast<uint32_t>(std::min<uint64_t>({most, piece_.size(), size_ - offset}));
    }

private:
    uint32_t size_;
    Bytes piece_;
};

TEST_F(CPort_Usb_RivletTest, WriteTimeLimitRunsFromTheLastBytesThatMoved)
{
    // 2 GB in 3815 chunks: their pauses alone outlast the ten minutes that the
    // transfers give the port.
    constexpr uint32_t kSize = 2000000000;
    constexpr uint32_t kChunk = CPort_Usb_Rivlet::kChunkSize;
    // Rounds up: 2000000000 bytes over 524288 bytes per chunk gives 3815.
    constexpr uint32_t kChunks = (kSize + kChunk - 1) / kChunk;
    constexpr size_t kFailedCalls = 20; // of 60 s each, twice the limit
    struct Row {
        const char* name;
        uint32_t takenChunks; // then the printer takes nothing more
        int32_t result;
    };
    const Row kRows[] = {
        {"takes every chunk at 35 MB/s", kChunks, -1},
        {"stops taking half way", kChunks / 2, 302},
        {"takes nothing", 0, 301},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto port = OpenedPort();
        // A 600000 ms limit. In the full row, the 3814 pauses of 200 ms between chunks add up to
        // 762800 ms, so the limit must be counted from the last bytes that moved for the row to
        // succeed.
        port->SetTimeout(600000);
        // The fake does not keep copies of 2 GB of written bytes.
        fake_.keepWrittenBytes = false;
        // Each taken chunk is a successful call of 15 ms; after them come twenty failed calls of
        // 60 s each.
        fake_.writes.assign(row.takenChunks, WriteStep(Step::kAuto, -1, 15));
        fake_.writes.insert(fake_.writes.end(), kFailedCalls, WriteStep(0, 0, 60000));
        LargeSource source(kSize);
        uint32_t written = 0;
        testsupport::ConsoleCapture printed;

        EXPECT_EQ(port->WriteSource(source, &written), row.result);
        // All 3815 chunks would be 3815 × 524288 bytes, more than the source, so the count is
        // capped at kSize. The half row expects 1907 × 524288 = 999817216.
        EXPECT_EQ(written, std::min<uint64_t>(uint64_t{row.takenChunks} * kChunk, kSize));
        if (row.takenChunks < kChunks) {
            // It gives up one limit after the last bytes moved: ten failed calls
            // of 60 s with their pauses fill it.
            EXPECT_EQ(kFailedCalls - fake_.writes.size(), 10u);
        }
        EXPECT_FALSE(fake_.Locked());
    }
}

TEST_F(CPort_Usb_RivletTest, WriteRefusesBadArgumentsWithoutTouchingTheLibrary)
{
    auto port = OpenedPort();
    const Bytes data(4, 1);
    uint32_t written = 0;
    EXPECT_EQ(port->Write(nullptr, 4, &written), 0);
    EXPECT_EQ(port->Write(data.data(), 0, &written), 0);
    EXPECT_EQ(port->Write(data.data(), 4, nullptr), 0);
    // No refusal reaches the library, not even the reset or the lock.
    EXPECT_TRUE(fake_.calls.empty());
}

// ---------------------------------------------------------------------------
// SendFile

const Bytes kHeader = {0x90, 0x80, 0x37, 0x45};
const Bytes kData = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5};

// These bytes open every file transfer on the wire, in front of the header, as each row's expected
// wire shows.
const Bytes kTransferMode = {0x1B, 0x69, 0x46, 0x44};

TEST_F(CPort_Usb_RivletTest, SendFileScenarios)
{
    struct Row {
        const char* name;
        std::vector<Step> reads; // the printer's file-status replies
        std::vector<Step> writes;
        int32_t result;
        uint32_t written;
        Bytes wire;
        // Number of read calls made for the printer's status replies.
        size_t statusReads;
    };
    // A status reply cut to its first 20 bytes.
    Bytes shortStatus = FileStatusReply(6);
    shortStatus.resize(20);
    const Bytes status4 = FileStatusReply(4);
    // On the wire: transfer bytes, header, then each batch as a 4-byte little-endian length and
    // that many data bytes. The batch size is the printer's reply capped at what is left; for
    // example, a reply of 100 after 2 bytes gives a prefix of 4. A reply of 0 ends with success
    // after fewer bytes; replies that stop with bytes unsent give 302.
    const Row kRows[] = {
        {"announced size in one batch",
         {ReadStep(FileStatusReply(6))},
         {},
         -1,
         6,
         Concat({kTransferMode, kHeader, {0x06, 0x00, 0x00, 0x00}, kData}),
         1},
        {"fewer, then nothing more expected",
         {ReadStep(FileStatusReply(4)), ReadStep(FileStatusReply(0))},
         {},
         -1,
         4,
         Concat({kTransferMode, kHeader, {0x04, 0, 0, 0, 0xD0, 0xD1, 0xD2, 0xD3}}),
         2},
        {"fewer, then the rest",
         {ReadStep(FileStatusReply(4)), ReadStep(FileStatusReply(2))},
         {},
         -1,
         6,
         Concat({kTransferMode, kHeader, {0x04, 0, 0, 0, 0xD0, 0xD1, 0xD2, 0xD3}, {0x02, 0, 0, 0, 0xD4, 0xD5}}),
         2},
        {"second batch leaves bytes unsent",
         {ReadStep(FileStatusReply(2)), ReadStep(FileStatusReply(2))},
         {},
         302,
         4,
         Concat({kTransferMode, kHeader, {0x02, 0, 0, 0, 0xD0, 0xD1}, {0x02, 0, 0, 0, 0xD2, 0xD3}}),
         2},
        {"second reply asks more than is left",
         {ReadStep(FileStatusReply(2)), ReadStep(FileStatusReply(100))},
         {},
         -1,
         6,
         Concat({kTransferMode, kHeader, {0x02, 0, 0, 0, 0xD0, 0xD1}, {0x04, 0, 0, 0, 0xD2, 0xD3, 0xD4, 0xD5}}),
         2},
        {"header reply announces more than the file",
         {ReadStep(FileStatusReply(100)), ReadStep(FileStatusReply(0))},
         {},
         -1,
         6,
         Concat({kTransferMode, kHeader, {0x06, 0, 0, 0}, kData}),
         2},
        {"short header reply", {ReadStep(shortStatus)}, {}, 302, 0, Concat({kTransferMode, kHeader}), 1},
        {"header reply of the wrong type",
         {ReadStep(FileStatusReply(6).StatusType(0))},
         {},
         301,
         0,
         Concat({kTransferMode, kHeader}),
         1},
        {"second reply of the wrong type",
         {ReadStep(FileStatusReply(2)), ReadStep(FileStatusReply(4).StatusType(2))},
         {},
         301,
         2,
         Concat({kTransferMode, kHeader, {0x02, 0, 0, 0, 0xD0, 0xD1}}),
         2},
        {"second reply never comes",
         {ReadStep(FileStatusReply(2))},
         {},
         302,
         2,
         Concat({kTransferMode, kHeader, {0x02, 0, 0, 0, 0xD0, 0xD1}}),
         2},
        {"second reply in pieces",
         {ReadStep(FileStatusReply(2)), ReadStep(Bytes(status4.begin(), status4.begin() + 10)),
          ReadStep(Bytes(status4.begin() + 10, status4.end()))},
         {},
         -1,
         6,
         Concat({kTransferMode, kHeader, {0x02, 0, 0, 0, 0xD0, 0xD1}, {0x04, 0, 0, 0, 0xD2, 0xD3, 0xD4, 0xD5}}),
         3},
        {"transfer-mode command cut short", {}, {WriteStep(1, 3)}, 302, 0, Bytes{0x1B, 0x69, 0x46}, 0},
        {"header write fails",
         {},
         {WriteStep(1, -1), WriteStep(0, 2)},
         302,
         0,
         Concat({kTransferMode, {0x90, 0x80}}),
         0},
        {"length prefix fails",
         {ReadStep(FileStatusReply(6))},
         {WriteStep(1, -1), WriteStep(1, -1), WriteStep(0, 0)},
         302,
         0,
         Concat({kTransferMode, kHeader}),
         1},
        {"data write brings nothing",
         {ReadStep(FileStatusReply(6))},
         {WriteStep(1, -1), WriteStep(1, -1), WriteStep(1, -1), WriteStep(0, 0)},
         302,
         0,
         Concat({kTransferMode, kHeader, {0x06, 0, 0, 0}}),
         1},
        {"deadline passes while the data goes out",
         {ReadStep(FileStatusReply(6))},
         {WriteStep(1, -1), WriteStep(1, -1), WriteStep(1, -1), WriteStep(1, -1, 6000)},
         302,
         6,
         Concat({kTransferMode, kHeader, {0x06, 0, 0, 0}, kData}),
         1},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The replies and writes are queued before OpenedPort; their steps are not cleared by it.
        fake_.reads.assign(row.reads.begin(), row.reads.end());
        fake_.writes.assign(row.writes.begin(), row.writes.end());
        fake_.locks = fake_.unlocks = 0;
        auto port = OpenedPort();
        uint32_t written = 99;
        EXPECT_EQ(port->SendFile(kHeader.data(), 4, kData.data(), 6, &written), row.result);
        // written counts data bytes only, never the transfer bytes, header or length prefixes.
        EXPECT_EQ(written, row.written);
        EXPECT_EQ(fake_.WrittenBytes(), row.wire);
        EXPECT_EQ(fake_.CallsOf("QMReadFileWithPacketSizeEz").size(), row.statusReads);
        // One lock per SendFile, however the transfer ends.
        EXPECT_EQ(fake_.locks, 1);
        EXPECT_EQ(fake_.unlocks, 1) << "unlocked on every way out";
        ASSERT_GE(fake_.calls.size(), 2u);
        EXPECT_EQ(fake_.calls[0].function, "QMResetPort");
        EXPECT_EQ(fake_.calls.back().function, "QMUnlockPort");
        for (const RivletCall& c : fake_.calls) {
            if (c.function == "QMWriteFileWithPacketSizeEz" || c.function == "QMReadFileWithPacketSizeEz") {
                EXPECT_EQ(c.packetSize, 512u);
                // Every status read and every write uses 512-byte packets and the 5000 ms USB
                // time-out, not the write time limit.
                EXPECT_EQ(c.timeoutMs, 5000u);
            }
        }
    }
}

TEST_F(CPort_Usb_RivletTest, SendFileEndsWithinItsDeadlineWhenThePrinterStaysSilent)
{
    auto port = OpenedPort();
    // The deadline of 3000 ms is shorter than one 5000 ms read.
    port->SetTimeout(3000);
    fake_.reads = {ReadStep(FileStatusReply(2))};
    const uint64_t start = Clock().NowMs();
    uint32_t written = 0;
    // 302 because two of the six data bytes went before the printer fell silent.
    EXPECT_EQ(port->SendFile(kHeader.data(), 4, kData.data(), 6, &written), 302);
    // The first empty read of the second reply uses up its 5000 ms and ends the wait.
    EXPECT_LE(Clock().NowMs() - start, 3000u + 5000u);
    // One read for the reply to the header, one for the reply that never comes.
    EXPECT_EQ(fake_.CallsOf("QMReadFileWithPacketSizeEz").size(), 2u);
    EXPECT_FALSE(fake_.Locked());
}

// A failed write step moving count bytes, in which the device disappears with the given errno.
Step Gone(int64_t count, int error)
{
    Step s = WriteStep(0, count);
    s.goneError = error;
    return s;
}

// What the run would say on standard error at its end.
std::string NotedCauses()
{
    testing::internal::CaptureStderr();
    platform::ReportNotedCauses();
    return testing::internal::GetCapturedStderr();
}

// A printer that went away ends a write or a file transfer with the call that met
// it: 200 while no byte had moved, 302 after, and the cause names the device.
TEST_F(CPort_Usb_RivletTest, PrinterThatWentAwayEndsTheTransferAtOnce)
{
    // The cause expected for ENODEV, noted once for the run.
    const std::string unplugged = "Zentag: /dev/usb/lp0: printer unplugged or switched off (No such device)\n";
    // Two chunks, so that the device can vanish after one chunk has moved.
    const Bytes big(CPort_Usb_Rivlet::kChunkSize * 2, 0x41);
    struct Row {
        const char* name;
        bool sendFile;
        std::vector<Step> writes;
        std::vector<Step> reads;
        int lockGoneError; // the lock fails with it
        int32_t result;
        size_t writeCalls;
        size_t readCalls;
        std::string cause;
    };
    // An empty read in which the device disappears with ENODEV.
    Step goneRead = NothingRead(0);
    goneRead.goneError = ENODEV;
    // Results are 200 when no byte had moved and 302 otherwise. In the ENOENT row the lock itself
    // fails, so no write is made. In the last row, four writes (transfer bytes, header, length,
    // data) precede the two reads.
    const Row kRows[] = {
        {"write: gone after a chunk",
         false,
         {WriteStep(Step::kAuto, -1), Gone(100, ENODEV)},
         {},
         0,
         302,
         2,
         0,
         unplugged},
        {"write: gone before any byte", false, {Gone(0, ENODEV)}, {}, 0, 200, 1, 0, unplugged},
        {"write: no printer at the node",
         false,
         {},
         {},
         ENOENT,
         200,
         0,
         0,
         "Zentag: print queue Label 1: no USB printer is connected at /dev/usb/lp0\n"},
        {"file: gone at the transfer command",
         true,
         {Gone(0, EIO)},
         {},
         0,
         200,
         1,
         0,
         "Zentag: /dev/usb/lp0: printer unplugged or switched off (Input/output error)\n"},
        {"file: gone before the second status",
         true,
         {},
         {ReadStep(FileStatusReply(4)), goneRead},
         0,
         302,
         4,
         2,
         unplugged},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto port = OpenedPort();
        port->SetTimeout(600000);
        fake_.writes.assign(row.writes.begin(), row.writes.end());
        fake_.reads.assign(row.reads.begin(), row.reads.end());
        // Only the row that sets lockGoneError makes the lock fail.
        fake_.lockResult = row.lockGoneError != 0 ? 0 : 1;
        fake_.lockGoneError = row.lockGoneError;
        const uint64_t start = Clock().NowMs();
        uint32_t written = 0;
        const int32_t result = row.sendFile ? port->SendFile(kHeader.data(), 4, kData.data(), 6, &written)
                                            : port->Write(big.data(), static_cast<uint32_t>(big.size()), &written);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(fake_.CallsOf("QMWriteFileWithPacketSizeEz").size(), row.writeCalls);
        EXPECT_EQ(fake_.CallsOf("QMReadFileWithPacketSizeEz").size(), row.readCalls);
        // No waiting for the printer to come back: only the pauses between chunks.
        EXPECT_LE(Clock().NowMs() - start, 1000u);
        // The port remembers that its device is gone after any of these endings.
        EXPECT_TRUE(port->DeviceGone());
        EXPECT_FALSE(fake_.Locked());
        EXPECT_EQ(NotedCauses(), row.cause);
        // Puts the lock back in working order, so that the next row's port can open and take it.
        fake_.lockResult = 1;
        fake_.lockGoneError = 0;
    }
}

// A printer that stops taking data keeps the write time limit, and the port says
// once that it stopped.
TEST_F(CPort_Usb_RivletTest, PrinterThatStopsTakingDataIsToldOnceAndGivenTheLimit)
{
    auto port = OpenedPort();
    port->SetTimeout(60000);
    // Thirty failed calls of 5000 ms that move nothing, more than the limit can use.
    fake_.writes.assign(30, WriteStep(0, 0, 5000));
    const Bytes data(1000, 0x41);
    uint32_t written = 0;
    // Flushes earlier output, so that the capture holds only what this write prints.
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    // 301, since not one byte moved before the 60000 ms limit ran out.
    EXPECT_EQ(port->Write(data.data(), 1000, &written), 301);
    const std::string said = testing::internal::GetCapturedStderr();
    // Printed once, though the port goes on trying until the limit.
    EXPECT_EQ(said, "Zentag: print queue Label 1: the printer stopped taking data (nothing for 10 s)\n");
    // 60 s of calls of 5 s with their pauses.
    EXPECT_EQ(30 - fake_.writes.size(), 12u);
    // A printer that stops taking data is not reported as gone.
    EXPECT_FALSE(port->DeviceGone());
}

TEST_F(CPort_Usb_RivletTest, SendFileChunksABatchAndPrefixesEachChunkWithItsLength)
{
    auto port = OpenedPort();
    Bytes data(0x80001);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3 + 1);
    fake_.reads = {ReadStep(FileStatusReply(0x80001))};
    uint32_t written = 0;
    testsupport::ConsoleCapture printed;
    EXPECT_EQ(port->SendFile(kHeader.data(), 4, data.data(), 0x80001, &written), -1);
    const std::string out = printed.Take();
    EXPECT_EQ(written, 0x80001u);

    const auto writes = fake_.CallsOf("QMWriteFileWithPacketSizeEz");
    // Six writes: transfer bytes, header, length, first chunk, length, last byte.
    ASSERT_EQ(writes.size(), 6u);
    // The length 0x80000 of the first chunk, least significant byte first.
    EXPECT_EQ(writes[2].data, (Bytes{0x00, 0x00, 0x08, 0x00}));
    EXPECT_EQ(writes[3].count, 0x80000u);
    // The final chunk holds a single byte, so its prefix is 1.
    EXPECT_EQ(writes[4].data, (Bytes{0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(writes[5].data, Bytes{data.back()});
    // Two pauses of 200 ms, where Write of the same size makes one.
    EXPECT_EQ(Clock().Sleeps(), (std::vector<uint32_t>{200, 200}));
    EXPECT_EQ(out, "\rTransfer progress: 0%\rTransfer progress: 99%\rTransfer progress: 100%\n");
}

TEST_F(CPort_Usb_RivletTest, SendFileWaitsLongerForTheLastReplyOfALargeFile)
{
    auto port = OpenedPort();
    port->SetTimeout(60000);
    const uint32_t size = 10000000;
    Bytes data(size, 0x5A);
    // The printer asks for more than the file holds: all of it goes, then one reply.
    fake_.reads = {ReadStep(FileStatusReply(size + 1)), ReadStep(FileStatusReply(0))};
    uint32_t written = 0;
    testsupport::ConsoleCapture printed;
    EXPECT_EQ(port->SendFile(kHeader.data(), 4, data.data(), size, &written), -1);
    const std::string out = printed.Take();
    EXPECT_EQ(written, size);
    const auto reads = fake_.CallsOf("QMReadFileWithPacketSizeEz");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].timeoutMs, 5000u);
    // 10000000 bytes are 10000 thousands × 1.5 ms = 15000 ms, three times the 5000 ms used for the
    // first reply.
    EXPECT_EQ(reads[1].timeoutMs, 15000u) << "1.5 ms per thousand bytes once all are sent";
    const std::string last = "\rTransfer progress: 100%\n";
    EXPECT_EQ(out.rfind("\rTransfer progress: 0%", 0), 0u);
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last)
        << "the progress line is completed when the printer ends the transfer";
}

TEST_F(CPort_Usb_RivletTest, SendFileRefusalsBeforeTheLock)
{
    auto port = OpenedPort();
    uint32_t written = 0;
    // Each argument is checked on its own: a null or empty header, null or empty data, or a null
    // count.
    EXPECT_EQ(port->SendFile(nullptr, 4, kData.data(), 6, &written), 0);
    EXPECT_EQ(port->SendFile(kHeader.data(), 0, kData.data(), 6, &written), 0);
    EXPECT_EQ(port->SendFile(kHeader.data(), 4, nullptr, 6, &written), 0);
    EXPECT_EQ(port->SendFile(kHeader.data(), 4, kData.data(), 0, &written), 0);
    EXPECT_EQ(port->SendFile(kHeader.data(), 4, kData.data(), 6, nullptr), 0);
    EXPECT_TRUE(fake_.calls.empty());

    fake_.lockResult = 0;
    // A refused lock gives 200 before any byte is written.
    EXPECT_EQ(port->SendFile(kHeader.data(), 4, kData.data(), 6, &written), 200);
    EXPECT_EQ(Functions(), (std::vector<std::string>{"QMResetPort", "QMLockPort"}))
        << "nothing is written and nothing unlocked without the lock";
}

} // namespace
} // namespace usbtest
