// The three senders and the HTTPS sender: what reaches the port, the time limit it
// is given, the reply after a font upload, and the refusals of files that cannot be
// sent.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "TransferFixture.h"

namespace {

using SendersTest = TransferTest;

TEST_F(SendersTest, BlockIsWrittenWholeUnderTheTransferTimeLimit)
{
    const Bytes block = {0x1B, 0x69, 0x61, 0x01, 0x00, 0xFF};
    // With the last argument false no reply is read, so the result comes from the write alone; -1
    // is the success result throughout these tests.
    EXPECT_EQ(ops.SendDataCommon(block.data(), static_cast<uint32_t>(block.size()), &firmwarePort, false), -1);
    // Only Open and Write appear on the wire because ScriptedPort's Close and SetTimeout never add
    // to it; those two show only in the port's own closes and timeouts.
    EXPECT_EQ(wire.events, (std::vector<std::string>{"port.Open", "port.Write"}));
    ASSERT_EQ(firmwarePort.writes.size(), 1u);
    EXPECT_EQ(firmwarePort.writes[0], block);
    // 600000 ms is ten minutes, and the single entry shows the limit is set once per send.
    EXPECT_EQ(firmwarePort.timeouts, (std::vector<uint32_t>{600000}));
    EXPECT_EQ(firmwarePort.closes, 1);
    EXPECT_EQ(firmwarePort.reads, 0);
    // clears counts the status cache being emptied; a send that succeeds leaves the cache as it
    // was.
    EXPECT_EQ(status.clears, 0);
    EXPECT_TRUE(Logged("Finished to write data to the port."));
}

TEST_F(SendersTest, BlockFailuresAreTheResultAndDropTheCache)
{
    const Bytes block = {1, 2, 3, 4};
    // An Open that fails ends the send with 200 before any Write, yet Close is still called once.
    firmwarePort.openResult = false;
    EXPECT_EQ(ops.SendDataCommon(block.data(), 4, &firmwarePort, true), 200);
    EXPECT_TRUE(firmwarePort.writes.empty());
    EXPECT_EQ(firmwarePort.closes, 1);
    EXPECT_TRUE(Logged("*ERR - Port is not ready."));

    firmwarePort.openResult = true;
    // ScriptedPort.Write returns the front of writeResults and reports zero bytes written for any
    // result other than -1, so 302 is passed on as the result and the log shows 0 of 4 written.
    firmwarePort.writeResults = {302};
    EXPECT_EQ(ops.SendDataCommon(block.data(), 4, &firmwarePort, true), 302);
    EXPECT_TRUE(Logged("*ERR - Failed to write all data. (Writted=0, Expected=4)"));
    EXPECT_EQ(firmwarePort.reads, 0); // no reply is waited for after a failed write

    // A null port gives 200 without touching firmwarePort at all.
    EXPECT_EQ(ops.SendDataCommon(block.data(), 4, nullptr, false), 200);
    // Each of the three failures above empties the status cache once.
    EXPECT_EQ(status.clears, 3);
}

TEST_F(SendersTest, FiveByteReplyDecidesByItsFifthByte)
{
    // Each chunk is what one Read delivers, so the five reply bytes may arrive split. In "in
    // pieces" the bytes 7,7 then nothing then 7 then 7,0 make 7,7,7,7,0, whose fifth byte 0 gives
    // -1. In "error byte in pieces" 0,0 then 0,0,0x1F makes a fifth byte 0x1F, which gives 304 and
    // is logged as two lower-case hex digits.
    const struct {
        const char* name;
        std::vector<Bytes> chunks;
        ResultCode expected;
        const char* line;
    } cases[] = {
        {"all zero", {{0, 0, 0, 0, 0}}, -1, nullptr},
        {"in pieces", {{7, 7}, {}, {7}, {7, 0}}, -1, nullptr},
        {"error byte", {{0, 0, 0, 0, 2}}, 304, "*ERR - Reply error byte 02"},
        {"error byte in pieces", {{0, 0}, {0, 0, 0x1F}}, 304, "*ERR - Reply error byte 1f"},
    };
    const Bytes block = {0x1B, 0x40};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        // The chunks are reloaded and the read count reset for every case, so each case counts
        // only its own Reads.
        firmwarePort.readChunks.assign(c.chunks.begin(), c.chunks.end());
        firmwarePort.reads = 0;
        EXPECT_EQ(ops.SendDataCommon(block.data(), 2, &firmwarePort, true), c.expected);
        // Reading stops once five bytes have come in, so the number of Reads equals the number of
        // chunks, including the chunk that delivers nothing.
        EXPECT_EQ(firmwarePort.reads, static_cast<int>(c.chunks.size()));
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
}

TEST_F(SendersTest, AReplyThatNeverComesCountsAsSuccessAfterFiveMinutes)
{
    const Bytes block = {0x1B, 0x40};
    EXPECT_EQ(ops.SendDataCommon(block.data(), 2, &firmwarePort, true), -1);
    // With readChunks empty every Read succeeds with zero bytes. The send must wait at least
    // 300000 ms (five minutes) and less than 200 ms longer, and 300000 / 100 gives the 3000 reads
    // expected below.
    EXPECT_GE(Elapsed(), 300000u);
    EXPECT_LT(Elapsed(), 300000u + 200u);
    EXPECT_EQ(firmwarePort.reads, 3000); // one read every 100 ms
    EXPECT_EQ(status.clears, 0);
}

TEST_F(SendersTest, WholeFileGoesOutUnchanged)
{
    std::string content(70000, '\0');
    // Byte i is (i * 7) & 0xFF, so neighbouring bytes always differ by 7 modulo 256, and a shifted
    // or shortened copy would not compare equal.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7) & 0xFF);
    const std::string path = WriteFile("data.bin", content);
    // All 70000 bytes are expected in a single Write rather than in pieces.
    EXPECT_EQ(ops.SendFileCommon(path, &firmwarePort, false), -1);
    ASSERT_EQ(firmwarePort.writes.size(), 1u);
    EXPECT_EQ(firmwarePort.writes[0], ToBytes(content));
    // On success SendFileCommon closes the port twice, one more close than SendDataCommon makes in
    // the block test.
    EXPECT_EQ(firmwarePort.closes, 2); // closing a closed port is harmless
    EXPECT_EQ(status.clears, 0);

    // The reply flag is handed on.
    firmwarePort.readChunks = {{0, 0, 0, 0, 1}};
    // The fifth reply byte is 1, which is nonzero, so this send ends with 304 as in the reply
    // cases above.
    EXPECT_EQ(ops.SendFileCommon(path, &firmwarePort, true), 304);
}

TEST_F(SendersTest, FilesThatCannotBeSentAreRefusedBeforeThePort)
{
    const std::string empty = WriteFile("empty.bin", "");
    // A directory named like a file, used as the "a folder" case.
    harness::MakeDirectories(FilesFolder() + "folder.bin");
    const struct {
        const char* name;
        std::string path;
        IPort* port;
        ResultCode expected;
        const char* line;
    } cases[] = {
        {"missing", FilesFolder() + "none.bin", &firmwarePort, 108, nullptr},
        {"no port", empty, nullptr, 200, "*ERR - SetPortInstances is not called."},
        {"a folder", FilesFolder() + "folder.bin", &firmwarePort, 109, "*ERR - Failed to open the file."},
        {"empty", empty, &firmwarePort, 109, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        // "no port" uses the empty file yet gives 200 rather than 109, so the missing port is
        // reported before the file is looked at.
        EXPECT_EQ(ops.SendFileCommon(c.path, c.port, false), c.expected);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
    // ClearLog runs before every case, so this line, in the " *ERR: " form rather than through
    // Logged, comes from the last case, the empty file.
    EXPECT_NE(Log().find(" *ERR: Failed to read the file. "), std::string::npos);
    // No case opens the port: every refusal comes before Open.
    EXPECT_FALSE(wire.Has("port.Open"));
    EXPECT_TRUE(firmwarePort.writes.empty());
    // Each of the four refusals empties the status cache once.
    EXPECT_EQ(status.clears, 4);
}

TEST_F(SendersTest, AFileRewrittenWhileItIsSentFailsOrGoesOutAsItWas)
{
    // Another process cuts the file to half and makes it whole again, over and
    // over, while the sender reads it.
    const size_t size = 32u << 20;
    // 32u << 20 is 33554432 bytes, and byte i is (i * 13) & 0xFF.
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 13) & 0xFF);
    const std::string path = WriteFile("moving.bin", content);
    // A second, write-only descriptor on the same file, used only by the rewriter thread.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop{false};
    std::thread rewriter([&] {
        while (!stop) {
            // Cuts the file to 16 MiB and grows it back to 32 MiB. Growing with ftruncate fills
            // the tail with zero bytes, which is why cut below is the first half followed by
            // zeros. The loop ends early if either call fails.
            if (ftruncate(fd, static_cast<off_t>(size / 2)) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) break;
        }
    });

    // A send that caught the change ends with 301: caught while the file was
    // loaded, nothing reached the port; caught afterwards, what the port took may be
    // a mix, but the result says so. One that did not catch it sent a file as it
    // was at one moment, never a mix.
    const std::string cut = content.substr(0, size / 2) + std::string(size - size / 2, '\0');
    bool refused = false;
    // Up to 50 sends; the loop stops at the first 301, and the test fails if no attempt caught the
    // change.
    for (int attempt = 0; attempt < 50 && !refused; ++attempt) {
        firmwarePort.writes.clear();
        ClearLog();
        const ResultCode result = ops.SendFileCommon(path, &firmwarePort, false);
        if (result == 301) {
            refused = true;
            EXPECT_TRUE(Logged("*ERR - The file changed while it was read."));
        } else {
            ASSERT_EQ(result, -1);
            ASSERT_EQ(firmwarePort.writes.size(), 1u);
            const Bytes& sent = firmwarePort.writes[0];
            // The three forms the file can have at one moment: as written, grown back with a zero
            // tail, or at half size. On failure the sent size is printed.
            EXPECT_TRUE(sent == ToBytes(content) || sent == ToBytes(cut) || sent == ToBytes(cut.substr(0, size / 2)))
                << sent.size();
        }
    }
    // The thread is stopped and joined before fd is closed, so it never calls ftruncate on a
    // closed descriptor.
    stop = true;
    rewriter.join();
    close(fd);
    EXPECT_TRUE(refused);
}

TEST_F(SendersTest, AFileCutOrRewrittenWhileThePortTakesItFailsWith301)
{
    // The whole-file senders hand the port the file's bytes in place: a file that
    // another process cuts or rewrites while they go out is no crash, and the send
    // fails instead of reporting success.
    const size_t size = 1u << 20;
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 13 + 1) & 0xFF);
    const struct {
        const char* name;
        std::function<void(int fd)> change;
    } cases[] = {
        {"cut to a quarter", [](int fd) { ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size / 4)), 0); }},
        {"cut to nothing", [](int fd) { ASSERT_EQ(ftruncate(fd, 0), 0); }},
        {"rewritten in place", [](int fd) { ASSERT_EQ(pwrite(fd, "XYZ", 3, 4096), 3); }},
        {"grown", [](int fd) { ASSERT_EQ(pwrite(fd, "XYZ", 3, static_cast<off_t>(size)), 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written afresh for each case, so one case's change does not carry into the
        // next.
        const std::string path = WriteFile("changing.bin", content);
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        firmwarePort.writes.clear();
        // The change runs as Write begins, after the sender has the file's bytes in hand and
        // before the port copies them.
        firmwarePort.beforeWrite = [&] { c.change(fd); };
        ClearLog();
        // The port reads every byte it is given (as it copies them), including
        // those of pages the file no longer has.
        EXPECT_EQ(ops.SendFileCommon(path, &firmwarePort, false), 301);
        EXPECT_TRUE(Logged("*ERR - The file changed while it was read."));
        ASSERT_EQ(firmwarePort.writes.size(), 1u);
        // The write keeps the original 1048576-byte length even when the file is now shorter or
        // longer.
        EXPECT_EQ(firmwarePort.writes[0].size(), size);
        close(fd);
    }
    // Cleared so that no later Write runs a lambda that holds references to the loop's c and fd,
    // which no longer exist.
    firmwarePort.beforeWrite = nullptr;

    // Unchanged, the same file goes out whole.
    const std::string path = WriteFile("steady.bin", content);
    firmwarePort.writes.clear();
    EXPECT_EQ(ops.SendFileCommon(path, &firmwarePort, false), -1);
    ASSERT_EQ(firmwarePort.writes.size(), 1u);
    EXPECT_EQ(firmwarePort.writes[0], ToBytes(content));
}

TEST_F(SendersTest, TemplateFileIsSentAsHeaderAndData)
{
    // Both header sizes, 64 and 128 bytes, must be split correctly into header and data.
    for (const uint8_t headSize : {uint8_t{0x40}, uint8_t{0x80}}) {
        SCOPED_TRACE(static_cast<int>(headSize));
        HeaderSpec h;
        h.headSize = headSize;
        h.dataSize = 6;
        // dataSize of 6 limits the data to "ABCDEF", so the trailing "xy" must not reach SendFile.
        const std::string path = WriteFile("t.tq3", Header(h) + "ABCDEF" + "xy"); // two bytes beyond the data
        // Cleared on each pass so that each header size is checked for its own single SetTimeout.
        firmwarePort.timeouts.clear();
        EXPECT_EQ(ops.SendFileCommon_TQ3(path, &firmwarePort), -1);
        EXPECT_EQ(firmwarePort.sentHeader, ToBytes(Header(h)));
        EXPECT_EQ(firmwarePort.sentData, ToBytes("ABCDEF"));
        EXPECT_EQ(firmwarePort.timeouts, (std::vector<uint32_t>{600000}));
    }
    EXPECT_EQ(status.clears, 0);
}

TEST_F(SendersTest, TemplateFileRefusals)
{
    HeaderSpec h;
    h.dataSize = 10;
    HeaderSpec huge = h;
    // With a 128-byte header, 0x80 + 0xFFFFFFFF is 0x10000007F, which kept to 32 bits is 127. That
    // is below the file's 130 bytes, yet the file must still be refused.
    huge.dataSize = 0xFFFFFFFF; // header size plus this passes 32 bits
    const struct {
        const char* name;
        std::string path;
        ResultCode expected;
        const char* line;
    } cases[] = {
        {"empty path", "", 108, "*ERR - Specified file was not found.()"},
        {"missing", FilesFolder() + "none.tq3", 108, nullptr},
        {"63 bytes", WriteFile("short.tq3", std::string(63, '\x90')), 110, "*ERR - Invalid TQ3 header.size:63, data:0"},
        {"data overruns", WriteFile("over.tq3", Header(h) + std::string(9, 'd')), 110,
         "*ERR - Invalid TQ3 header.size:137, data:a"},
        {"size wraps", WriteFile("wrap.tq3", Header(huge) + "dd"), 110,
         "*ERR - Invalid TQ3 header.size:130, data:ffffffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        EXPECT_EQ(ops.SendFileCommon_TQ3(c.path, &firmwarePort), c.expected);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
    // None of the refusals reaches the port in any way.
    EXPECT_FALSE(wire.Any("port."));
    // One cache clear for each of the five refusals.
    EXPECT_EQ(status.clears, 5);
}

TEST_F(SendersTest, TemplateFilePortFailuresAreTheResult)
{
    HeaderSpec h;
    h.dataSize = 6;
    const std::string path = WriteFile("t.tq3", Tq3File(h));

    firmwarePort.openResult = false;
    // A failed Open gives 200 and SendFile is never called.
    EXPECT_EQ(ops.SendFileCommon_TQ3(path, &firmwarePort), 200);
    EXPECT_FALSE(wire.Has("port.SendFile"));
    // A null port also gives 200 and leaves firmwarePort's counters as they were.
    EXPECT_EQ(ops.SendFileCommon_TQ3(path, nullptr), 200);

    firmwarePort.openResult = true;
    firmwarePort.sendFileResult = 302;
    // The SendFile result 302 becomes the result, and the fake reports zero of the 6 data bytes
    // written.
    EXPECT_EQ(ops.SendFileCommon_TQ3(path, &firmwarePort), 302);
    EXPECT_TRUE(Logged("*ERR - Failed to write tq3 data. (Writted=0, Expected=6)"));
    EXPECT_EQ(status.clears, 3);
    // Two closes: one after the failed Open and one after the failed SendFile, while the null-port
    // call closes nothing here.
    EXPECT_EQ(firmwarePort.closes, 2);
}

TEST_F(SendersTest, HttpsSenderPostsTheWholeFileToTheFirmwarePath)
{
    // The length argument keeps the leading zero bytes, which a string literal alone would end at.
    const std::string content = std::string("\x00\x01\x02", 3) + std::string(20000, 'z');
    const std::string path = WriteFile("fw.bin", content);
    EXPECT_EQ(ops.VireonSendFile(path), -1);
    ASSERT_EQ(vireon.sends.size(), 1u);
    EXPECT_EQ(vireon.sends[0].pathKind, 0);
    // The client records which path and header kinds the send asked for, and the whole file is
    // expected as one body.
    EXPECT_EQ(vireon.sends[0].headKind, 1);
    EXPECT_EQ(vireon.sends[0].data, ToBytes(content));

    vireon.sendResult = 309;
    // The client's failure code is handed back unchanged.
    EXPECT_EQ(ops.VireonSendFile(path), 309);
    EXPECT_EQ(ops.VireonSendFile(FilesFolder() + "none.bin"), 108);
    EXPECT_EQ(ops.VireonSendFile(WriteFile("empty.bin", "")), 109);
    // Only the first send and the one that got 309 reach the client; the missing and empty files
    // are refused before it.
    EXPECT_EQ(vireon.sends.size(), 2u);
    EXPECT_EQ(status.clears, 0); // the callers drop the cache
    EXPECT_FALSE(wire.Any("port."));
}

} // namespace
