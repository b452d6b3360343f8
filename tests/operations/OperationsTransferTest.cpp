// How the transfer tells its channel: the connection kind from the printer's node
// name, the switch onto the HTTPS client, and whether a print queue sits on a USB
// port.
//
// The three senders and the HTTPS sender: what reaches the port, the time limit it
// is given, the reply after a font upload, and the refusals of files that cannot be
// sent.
//
// The checks of a file against the printer: series and model codes, country code,
// the stored headers after a transfer, and the wait for a printer that restarts.
//
// The transfer of one file: sending, the file-status replies of a USB printer, the
// restart wait of a network printer, reconnecting or leaving raster mode, the
// status polling and the check of the stored headers, with every wait on the fake
// clock.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TransferFixture.h"

namespace {

using ConnectionTest = TransferTest;

// Node names starting with TVW or TVN give kind 2, and USB gives 3. Anything else gives 4,
// including lower case, names shorter than three characters and a prefix found further in.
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
        // -7 is none of the kinds, so a kind that was never written would show.
        int kind = -7;
        EXPECT_EQ(steps.GetCurrentConnection(&kind), -1);
        EXPECT_EQ(kind, c.kind);
    }
    // Successful queries drop no cache.
    EXPECT_EQ(status.clears, 0);
}

// Checks the failures in order: a null out pointer, a status object that is not ready, and a
// failed node-name query.
TEST_F(ConnectionTest, ConnectionKindFailuresLeaveTheKindAndDropTheCache)
{
    int kind = -7;
    // A null pointer returns 0 before the printer is asked anything.
    EXPECT_EQ(steps.GetCurrentConnection(nullptr), 0);
    EXPECT_TRUE(Logged("*ERR - The pointer is not initialized."));
    EXPECT_TRUE(wire.events.empty());

    // A ready answer of 114 is treated like missing instances: 114 is returned, the node name is
    // never asked, and the cache is dropped once.
    status.ready = 114;
    EXPECT_EQ(steps.GetCurrentConnection(&kind), 114);
    EXPECT_FALSE(wire.Has("status.QueryNodeName"));
    EXPECT_TRUE(Logged("*ERR - SetPortInstances is not called."));
    EXPECT_EQ(status.clears, 1);

    // When the node-name query fails, its result 300 is returned, the cache is dropped again and
    // kind keeps -7.
    status.ready = -1;
    status.answers["QueryNodeName"].result = 300;
    EXPECT_EQ(steps.GetCurrentConnection(&kind), 300);
    EXPECT_EQ(status.clears, 2);
    EXPECT_EQ(kind, -7);

    // A fresh CTransferSteps has no instances set, so it returns 200.
    CTransferSteps unconnected;
    EXPECT_EQ(unconnected.GetCurrentConnection(&kind), 200);
}

// One row per way through the decision; the status object's two answers are always
// both asked for a network target.
TEST_F(ConnectionTest, HttpsSwitchDecisionTable)
{
    // Inputs are the network flag, the two status answers with their read results, the client's
    // password and its inquiry result. Outputs are the result, the client's HTTPS flag afterwards
    // and whether the model code was inquired.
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
    // Traced from the rows: a print queue gives -1 without asking. With support 1, login mode 1
    // gives -1 and an unread mode gives 311. Mode 0 without a password gives 308, and mode 0 with
    // a password inquires the model code and turns HTTPS on, unless the inquiry fails with 309.
    // With support 0, mode 0 gives 301 and mode 1 or unread gives -1. With support unread, mode 0
    // gives 301 and an unread mode gives -1.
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
        // Each row builds its own wire, ports, status object and client, so counts and flags do
        // not carry over between rows.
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
        v.httpTransfer = true; // left over from before: switched off first
        CTransferSteps o;
        o.SetPortInstances(&data, &firmwarePort, &s, &v, &console);

        EXPECT_EQ(o.CheckVireonCommunication(), r.expected);
        EXPECT_EQ(v.httpTransfer, r.httpsAfter);
        ASSERT_FALSE(v.switches.empty());
        // The first switch call must turn HTTPS off, whatever follows it.
        EXPECT_FALSE(v.switches.front());
        EXPECT_EQ(v.Count("InquireModelCode"), r.inquired ? 1 : 0);
        // A network target asks each status query exactly once; a print queue asks neither.
        EXPECT_EQ(w.Count("status.QueryHttpLoginMode"), r.lan ? 1 : 0);
        EXPECT_EQ(w.Count("status.QueryHttpSupport"), r.lan ? 1 : 0);
        // The decision only switches the client; nothing is sent.
        EXPECT_TRUE(v.sends.empty());
    }
}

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
    // Only the queue on port USB001, with an empty IP and a data port off the network, counts as
    // USB; the lower-case port name does not.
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
        dataPort.lan = c.lanDataPort;
        EXPECT_EQ(ops.IsUsbConnection(c.queue, c.ip), c.expected);
    }
    // The unknown queue is logged and then decided by the data port.
    EXPECT_TRUE(Logged("Cannot get printer port for No Such Queue."));
    // The answer comes from the registry and the ports alone; the printer is never asked.
    EXPECT_TRUE(wire.events.empty());
}

} // namespace

namespace {

using SendersTest = TransferTest;

// With the reply flag false, SendDataCommon opens the port, writes the block once under a 600000
// ms limit, closes the port once and reads nothing.
TEST_F(SendersTest, BlockIsWrittenWholeUnderTheTransferTimeLimit)
{
    const Bytes block = {0x1B, 0x69, 0x61, 0x01, 0x00, 0xFF};
    EXPECT_EQ(steps.SendDataCommon(block.data(), static_cast<uint32_t>(block.size()), &firmwarePort, false), -1);
    EXPECT_EQ(wire.events, (std::vector<std::string>{"port.Open", "port.Write"}));
    ASSERT_EQ(firmwarePort.writes.size(), 1u);
    EXPECT_EQ(firmwarePort.writes[0], block);
    EXPECT_EQ(firmwarePort.timeouts, (std::vector<uint32_t>{600000}));
    EXPECT_EQ(firmwarePort.closes, 1);
    EXPECT_EQ(firmwarePort.reads, 0);
    EXPECT_EQ(status.clears, 0);
    EXPECT_TRUE(Logged("Finished to write data to the port."));
}

// Each failure is returned as the result and drops the cache: three failures give three clears.
TEST_F(SendersTest, BlockFailuresAreTheResultAndDropTheCache)
{
    const Bytes block = {1, 2, 3, 4};
    // The port is still closed after a failed open.
    firmwarePort.openResult = false;
    EXPECT_EQ(steps.SendDataCommon(block.data(), 4, &firmwarePort, true), 200);
    EXPECT_TRUE(firmwarePort.writes.empty());
    EXPECT_EQ(firmwarePort.closes, 1);
    EXPECT_TRUE(Logged("*ERR - Port is not ready."));

    firmwarePort.openResult = true;
    // The write's 302 is returned, and the log reports 0 written of 4.
    firmwarePort.writeResults = {302};
    EXPECT_EQ(steps.SendDataCommon(block.data(), 4, &firmwarePort, true), 302);
    EXPECT_TRUE(Logged("*ERR - Failed to write all data. (Writted=0, Expected=4)"));
    EXPECT_EQ(firmwarePort.reads, 0); // no reply is waited for after a failed write

    // A null port gives 200 before anything is opened.
    EXPECT_EQ(steps.SendDataCommon(block.data(), 4, nullptr, false), 200);
    EXPECT_EQ(status.clears, 3);
}

TEST_F(SendersTest, FiveByteReplyDecidesByItsFifthByte)
{
    // With the reply flag true, reads are joined until five bytes have come; a fifth byte of 0 is
    // success and any other gives 304, logged in hex. In the pieces case, reads of 2, 0, 1 and 2
    // bytes give 7, 7, 7, 7, 0. The first four bytes are ignored, and the empty read still counts
    // as a read.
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
        // Scripts this case's reads and resets the count so that it is per case.
        firmwarePort.readChunks.assign(c.chunks.begin(), c.chunks.end());
        firmwarePort.reads = 0;
        EXPECT_EQ(steps.SendDataCommon(block.data(), 2, &firmwarePort, true), c.expected);
        // Reading stops as soon as the fifth byte is in, so the read count equals the number of
        // scripted chunks.
        EXPECT_EQ(firmwarePort.reads, static_cast<int>(c.chunks.size()));
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
}

// No reply is scripted, so the sender reads every 100 ms for five minutes, 300000 / 100 = 3000
// reads, and then returns success.
TEST_F(SendersTest, AReplyThatNeverComesCountsAsSuccessAfterFiveMinutes)
{
    const Bytes block = {0x1B, 0x40};
    EXPECT_EQ(steps.SendDataCommon(block.data(), 2, &firmwarePort, true), -1);
    // Fake-clock time must land between 300000 and 300199 ms.
    EXPECT_GE(Elapsed(), 300000u);
    EXPECT_LT(Elapsed(), 300000u + 200u);
    EXPECT_EQ(firmwarePort.reads, 3000); // one read every 100 ms
    EXPECT_EQ(status.clears, 0);
}

TEST_F(SendersTest, WholeFileGoesOutUnchanged)
{
    std::string content(70000, '\0');
    // A position-dependent pattern, so a shifted or dropped byte changes the comparison.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7) & 0xFF);
    const std::string path = WriteFile("data.bin", content);
    EXPECT_EQ(steps.SendFileCommon(path, &firmwarePort, false), -1);
    ASSERT_EQ(firmwarePort.writes.size(), 1u);
    EXPECT_EQ(firmwarePort.writes[0], ToBytes(content));
    EXPECT_EQ(firmwarePort.closes, 2); // closing a closed port is harmless
    EXPECT_EQ(status.clears, 0);

    // The reply flag is handed on.
    firmwarePort.readChunks = {{0, 0, 0, 0, 1}};
    // With the flag true, a fifth reply byte of 1 turns the send into 304.
    EXPECT_EQ(steps.SendFileCommon(path, &firmwarePort, true), 304);
}

// A missing file gives 108, no port gives 200, and a folder or an empty file gives 109. Each is
// refused before the port is opened and drops the cache once.
TEST_F(SendersTest, FilesThatCannotBeSentAreRefusedBeforeThePort)
{
    const std::string empty = WriteFile("empty.bin", "");
    // A directory named like a bin file.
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
        EXPECT_EQ(steps.SendFileCommon(c.path, c.port, false), c.expected);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
    // At least one of the refusals logs the read failure in this form.
    EXPECT_NE(Log().find(" *ERR: Failed to read the file. "), std::string::npos);
    EXPECT_FALSE(wire.Has("port.Open"));
    EXPECT_TRUE(firmwarePort.writes.empty());
    // Four cases give four clears.
    EXPECT_EQ(status.clears, 4);
}

TEST_F(SendersTest, AFileRewrittenWhileItIsSentFailsOrGoesOutAsItWas)
{
    // Another process cuts the file to half and makes it whole again, over and
    // over, while the sender reads it.
    const size_t size = 32u << 20;
    // 33554432 bytes of a position-dependent pattern, so a half-cut copy differs from the whole
    // file.
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 13) & 0xFF);
    const std::string path = WriteFile("moving.bin", content);
    // The rewriter truncates through its own write descriptor while the sender opens the file by
    // its path.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop{false};
    std::thread rewriter([&] {
        while (!stop) {
            // Cuts the file to 16 MiB and grows it back to 32 MiB; a failed call ends the loop.
            if (ftruncate(fd, static_cast<off_t>(size / 2)) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) break;
        }
    });

    // A send that caught the change ends with 301: caught while the file was
    // loaded, nothing reached the port; caught afterwards, what the port took may be
    // a mix, but the result says so. One that did not catch it sent a file as it
    // was at one moment, never a mix.
    const std::string cut = content.substr(0, size / 2) + std::string(size - size / 2, '\0');
    bool refused = false;
    // Up to 50 sends, ending at the first refusal.
    for (int attempt = 0; attempt < 50 && !refused; ++attempt) {
        firmwarePort.writes.clear();
        ClearLog();
        const ResultCode result = steps.SendFileCommon(path, &firmwarePort, false);
        if (result == 301) {
            refused = true;
            EXPECT_TRUE(Logged("*ERR - The file changed while it was read."));
        } else {
            // Any result other than 301 must be full success with exactly one write.
            ASSERT_EQ(result, -1);
            ASSERT_EQ(firmwarePort.writes.size(), 1u);
            const Bytes& sent = firmwarePort.writes[0];
            // cut is what a read sees after the file was cut and grown again: the first half as
            // written, then zeros. The write must equal the whole file, that regrown file, or the
            // half file alone.
            EXPECT_TRUE(sent == ToBytes(content) || sent == ToBytes(cut) || sent == ToBytes(cut.substr(0, size / 2)))
                << sent.size();
        }
    }
    // The thread is stopped and joined before its descriptor is closed.
    stop = true;
    rewriter.join();
    close(fd);
    // At least one of the sends must catch the change.
    EXPECT_TRUE(refused);
}

TEST_F(SendersTest, AFileCutOrRewrittenWhileThePortTakesItFailsWith301)
{
    // The whole-file senders hand the port the file's bytes in place: a file that
    // another process cuts or rewrites while they go out is no crash, and the send
    // fails instead of reporting success.
    const size_t size = 1u << 20;
    // 1048576 bytes of a position-dependent pattern.
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 13 + 1) & 0xFF);
    // The cases cut the file to 262144 bytes or to nothing, rewrite three bytes at offset 4096, or
    // add three bytes at the end.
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
        // Each case writes the file anew.
        const std::string path = WriteFile("changing.bin", content);
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        firmwarePort.writes.clear();
        // The change runs just before the port's write.
        firmwarePort.beforeWrite = [&] { c.change(fd); };
        ClearLog();
        // The port reads every byte it is given (as it copies them), including
        // those of pages the file no longer has.
        EXPECT_EQ(steps.SendFileCommon(path, &firmwarePort, false), 301);
        EXPECT_TRUE(Logged("*ERR - The file changed while it was read."));
        ASSERT_EQ(firmwarePort.writes.size(), 1u);
        // The port still receives 1048576 bytes, the file's size before the change.
        EXPECT_EQ(firmwarePort.writes[0].size(), size);
        close(fd);
    }
    // Later sends write with no change.
    firmwarePort.beforeWrite = nullptr;

    // Unchanged, the same file goes out whole.
    const std::string path = WriteFile("steady.bin", content);
    firmwarePort.writes.clear();
    EXPECT_EQ(steps.SendFileCommon(path, &firmwarePort, false), -1);
    ASSERT_EQ(firmwarePort.writes.size(), 1u);
    EXPECT_EQ(firmwarePort.writes[0], ToBytes(content));
}

// The header goes out as sentHeader and exactly dataSize bytes go out as sentData, for both header
// sizes; the two bytes past the data are not sent.
TEST_F(SendersTest, TemplateFileIsSentAsHeaderAndData)
{
    // The two header sizes tried are 0x40 and 0x80.
    for (const uint8_t headSize : {uint8_t{0x40}, uint8_t{0x80}}) {
        SCOPED_TRACE(static_cast<int>(headSize));
        HeaderSpec h;
        h.headSize = headSize;
        h.dataSize = 6;
        const std::string path = WriteFile("t.tq3", Header(h) + "ABCDEF" + "xy"); // two bytes beyond the data
        firmwarePort.timeouts.clear();
        EXPECT_EQ(steps.SendFileCommon_TQ3(path, &firmwarePort), -1);
        EXPECT_EQ(firmwarePort.sentHeader, ToBytes(Header(h)));
        EXPECT_EQ(firmwarePort.sentData, ToBytes("ABCDEF"));
        // The port gets the same 600000 ms limit as the other senders.
        EXPECT_EQ(firmwarePort.timeouts, (std::vector<uint32_t>{600000}));
    }
    EXPECT_EQ(status.clears, 0);
}

// Each refusal comes before the port is touched and drops the cache once, five in all.
TEST_F(SendersTest, TemplateFileRefusals)
{
    HeaderSpec h;
    h.dataSize = 10;
    HeaderSpec huge = h;
    huge.dataSize = 0xFFFFFFFF; // header size plus this passes 32 bits
    // The log gives the file's size and then the declared data size in hex. In "data overruns",
    // 137 is a 128-byte header plus 9 bytes, against 10 (a) declared. In "size wraps", 130 is the
    // header plus 2 bytes, and 128 + 0xFFFFFFFF wraps in 32 bits to 127, which is below 130.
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
        EXPECT_EQ(steps.SendFileCommon_TQ3(c.path, &firmwarePort), c.expected);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
    EXPECT_FALSE(wire.Any("port."));
    EXPECT_EQ(status.clears, 5);
}

// Port failures are returned unchanged and drop the cache: three failures give three clears.
TEST_F(SendersTest, TemplateFilePortFailuresAreTheResult)
{
    HeaderSpec h;
    h.dataSize = 6;
    const std::string path = WriteFile("t.tq3", Tq3File(h));

    firmwarePort.openResult = false;
    // A failed open sends nothing.
    EXPECT_EQ(steps.SendFileCommon_TQ3(path, &firmwarePort), 200);
    EXPECT_FALSE(wire.Has("port.SendFile"));
    // A null port gives 200.
    EXPECT_EQ(steps.SendFileCommon_TQ3(path, nullptr), 200);

    firmwarePort.openResult = true;
    // The SendFile result 302 is returned, and the log reports 0 of 6 data bytes written.
    firmwarePort.sendFileResult = 302;
    EXPECT_EQ(steps.SendFileCommon_TQ3(path, &firmwarePort), 302);
    EXPECT_TRUE(Logged("*ERR - Failed to write tq3 data. (Writted=0, Expected=6)"));
    EXPECT_EQ(status.clears, 3);
    // The firmware port is closed after each of its two calls; the null-port call closes nothing.
    EXPECT_EQ(firmwarePort.closes, 2);
}

// The HTTPS sender posts the whole file as one client send with path kind 0 and head kind 1.
TEST_F(SendersTest, HttpsSenderPostsTheWholeFileToTheFirmwarePath)
{
    // Three leading bytes including a zero, then 20000 'z' bytes, so the body must not stop at the
    // zero.
    const std::string content = std::string("\x00\x01\x02", 3) + std::string(20000, 'z');
    const std::string path = WriteFile("fw.bin", content);
    EXPECT_EQ(steps.VireonSendFile(path), -1);
    ASSERT_EQ(vireon.sends.size(), 1u);
    EXPECT_EQ(vireon.sends[0].pathKind, 0);
    EXPECT_EQ(vireon.sends[0].headKind, 1);
    EXPECT_EQ(vireon.sends[0].data, ToBytes(content));

    // The client's failure is returned. A missing file gives 108 and an empty one 109 without a
    // send, which leaves two sends.
    vireon.sendResult = 309;
    EXPECT_EQ(steps.VireonSendFile(path), 309);
    EXPECT_EQ(steps.VireonSendFile(FilesFolder() + "none.bin"), 108);
    EXPECT_EQ(steps.VireonSendFile(WriteFile("empty.bin", "")), 109);
    EXPECT_EQ(vireon.sends.size(), 2u);
    EXPECT_EQ(status.clears, 0); // the callers drop the cache
    EXPECT_FALSE(wire.Any("port."));
}

} // namespace

namespace {

using VerifyTest = TransferTest;

// The printer's series and model are '7' and 'E'. A match gives -1, a mismatch 111, and a failed
// block read returns its own result; each failure drops the cache once.
TEST_F(VerifyTest, SeriesAndModelCodesMustEqualThePrinters)
{
    const struct {
        char series;
        char model;
        int32_t readResult;
        ResultCode expected;
    } cases[] = {
        {'7', 'E', -1, -1},
        {'7', 'F', -1, 111},
        {'5', 'E', -1, 111},
        {'7', 'E', 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.series) + c.model + " " + std::to_string(c.readResult));
        // Forces a fresh block read in each case.
        status.cacheValid = false;
        // Scripts the next block read to fail with this result.
        if (c.readResult != -1) status.blockReadResults = {c.readResult};
        const int clears = status.clears;
        EXPECT_EQ(steps.VerifySeriesAndModelCode(c.series, c.model), c.expected);
        EXPECT_EQ(status.clears - clears, c.expected == -1 ? 0 : 1);
    }
    // This message gives the codes in hex: '7' as 37, 'F' as 46 and 'E' as 45.
    EXPECT_TRUE(Logged("       Rpk Series = 37, Model = 46"));
    EXPECT_TRUE(Logged("       Dev Series = 37, Model = 45"));
    EXPECT_TRUE(Logged("*ERR - Failed to QuerySeriesAndModelCode."));
    EXPECT_TRUE(Logged("Exit - VerifySeriesAndModelCode.(lResult = 111)"));
}

// A zero code on either side skips the check; equal codes pass and different ones give 112. A
// fresh read failing with 301 or 304 is followed by a QueryStatus re-read, whose result or code
// then decides; any other failure is returned unchanged.
TEST_F(VerifyTest, CountryCodeTable)
{
    struct Row {
        const char* name;
        char file;
        int32_t freshResult;  // QueryTrStatus
        char printerNow;      // byte 5 of the printer's block
        int32_t rereadResult; // QueryStatus after a 301/304
        ResultCode expected;
        bool reread;
    };
    const Row rows[] = {
        {"file zero skips", '0', -1, '2', -1, -1, false},
        {"printer zero skips", '1', -1, '0', -1, -1, false},
        {"equal", '1', -1, '1', -1, -1, false},
        {"different", '1', -1, '2', -1, 112, false},
        {"other failure is the result", '1', 300, '1', -1, 300, false},
        {"301, re-read equal", '1', 301, '1', -1, -1, true},
        {"304, re-read different", '1', 304, '2', -1, 112, true},
        {"301, re-read printer zero", '1', 301, '0', -1, -1, true},
        {"304, re-read fails", '1', 304, '1', 300, 300, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wire.events.clear();
        status.live.bytes[5] = static_cast<uint8_t>(r.printerNow);
        // One scripted QueryTrStatus answer carrying the live block.
        status.trReplies = {{r.freshResult, status.live}};
        status.cacheValid = false;
        if (r.rereadResult != -1) status.blockReadResults = {r.rereadResult};
        EXPECT_EQ(steps.VerifyCountryCode(r.file), r.expected);
        // A file code of '0' skips the check before the printer is asked.
        EXPECT_EQ(wire.Has("status.QueryTrStatus"), r.file != '0');
        EXPECT_EQ(wire.Has("status.QueryStatus"), r.reread);
    }
    EXPECT_TRUE(Logged("CountryCode verification was skipped because the file's countryCode is zero."));
    EXPECT_TRUE(Logged("CountryCode verification was skipped because the device's code is zero."));
    // Both codes in hex: '1' is 31 and '2' is 32.
    EXPECT_TRUE(Logged("       Arg = 31, Device = 32."));
    EXPECT_TRUE(Logged("*ERR - Failed to QueryTrStatus.(301)"));
}

// The re-read after a failed fresh read asks the printer again: a country code
// cached from before does not decide.
TEST_F(VerifyTest, CountryReReadDoesNotAnswerFromTheOldCache)
{
    // The cache holds a valid block saying '1', the printer now says '2', and the fresh read fails
    // with 301. The re-read must see '2', so the result is 112.
    status.cache = StatusReply().HeaderCheck(1);
    status.cache.bytes[5] = '1';
    status.cacheValid = true;
    status.live.bytes[5] = '2';
    status.trReplies = {{301, status.live}};
    EXPECT_EQ(steps.VerifyCountryCode('1'), 112);
    EXPECT_GE(status.clears, 1);
}

// A stored header matches when the title up to its zero byte, the type, the checksum and both time
// words are equal; the data size is not compared. A record not found gives 304 and logs its index.
TEST_F(VerifyTest, StoredHeadersTable)
{
    HeaderSpec file;
    // Returns the stored form of the file's header with one field changed.
    const auto changed = [&](auto change) {
        HeaderSpec h = file;
        change(h);
        return StoredHeader(h);
    };
    Tq3HeaderInfo sameTitleOtherTail = StoredHeader(file);
    sameTitleOtherTail.title[8] = 'Z'; // behind the title's 0 byte

    struct Row {
        const char* name;
        std::vector<Tq3HeaderInfo> stored;
        ResultCode expected;
    };
    const std::vector<Row> rows = {
        {"found", {StoredHeader(file)}, -1},
        {"found among others", {FactoryHeaders()[0], StoredHeader(file), FactoryHeaders()[2]}, -1},
        {"title ends at its 0 byte", {sameTitleOtherTail}, -1},
        {"other title", {changed([](HeaderSpec& h) { h.title = "LABEL02"; })}, 304},
        {"other type", {changed([](HeaderSpec& h) { h.type = 0x0200; })}, 304},
        {"other checksum", {changed([](HeaderSpec& h) { h.checksum = 0x1235; })}, 304},
        {"other low time", {changed([](HeaderSpec& h) { h.timeLow ^= 1; })}, 304},
        {"other high time", {changed([](HeaderSpec& h) { h.timeHigh ^= 0x100; })}, 304},
        {"nothing stored", {}, 304},
        {"other data size only", {changed([](HeaderSpec& h) { h.dataSize = 99; })}, -1},
    };
    const std::vector<Tq3HeaderInfo> records = {StoredHeader(file)};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ClearLog();
        status.stored = r.stored;
        // 3 is the USB connection kind from the connection table.
        EXPECT_EQ(steps.VerifyTQ3Headers(&records, 3), r.expected);
        if (r.expected == 304) {
            EXPECT_TRUE(Logged("*Failed to validate TQ3 headers.(Record No.=0)"));
        }
    }
}

// Records of types 0x0900, 0x0B00 and 0x0700 are not looked for, so they pass with nothing stored.
TEST_F(VerifyTest, OnlyTheVerifiedRecordTypesAreLookedFor)
{
    std::vector<Tq3HeaderInfo> records;
    for (const uint16_t type : {uint16_t{0x0900}, uint16_t{0x0B00}, uint16_t{0x0700}}) {
        HeaderSpec h;
        h.type = type;
        records.push_back(StoredHeader(h));
    }
    status.stored.clear();
    EXPECT_EQ(steps.VerifyTQ3Headers(&records, 3), -1);

    // Every checked type; the first one missing is named by its index.
    const uint16_t checked[] = {0x0100, 0x0200, 0x0300, 0x0600, 0x0601, 0x0610, 0x0680, 0x0681, 0x0800, 0x0810};
    for (const uint16_t type : checked) {
        SCOPED_TRACE(type);
        HeaderSpec present;
        HeaderSpec missing;
        missing.type = type;
        missing.title = "MISSING";
        // The first record is stored and the second is not, so the logged index is 1.
        const std::vector<Tq3HeaderInfo> two = {StoredHeader(present), StoredHeader(missing)};
        status.stored = {StoredHeader(present)};
        ClearLog();
        EXPECT_EQ(steps.VerifyTQ3Headers(&two, 3), 304);
        EXPECT_TRUE(Logged("*Failed to validate TQ3 headers.(Record No.=1)"));
    }
}

// A failed header query is retried after 1000 ms until one succeeds; a 105 ends the wait at once
// with nothing listed.
TEST_F(VerifyTest, StoredHeadersAreAskedForEverySecondForFiveMinutes)
{
    HeaderSpec file;
    const std::vector<Tq3HeaderInfo> records = {StoredHeader(file)};
    status.stored = records;

    status.headerResults = {300, 300};
    // Two failures, then the next query succeeds.
    EXPECT_EQ(steps.VerifyTQ3Headers(&records, 3), -1);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000, 1000}));

    // 105 ends the waiting: the printer lists nothing, and the record is missing.
    status.headerResults = {105};
    EXPECT_EQ(steps.VerifyTQ3Headers(&records, 3), 304);

    for (const int kind : {2, 3, 4}) {
        SCOPED_TRACE(kind);
        const uint64_t start = clock.NowMs();
        // 400 failures are more than the 300 one-second polls of five minutes. The wait gives up
        // after exactly 300000 ms with 306 for kind 2 and 305 for kinds 3 and 4.
        status.headerResults.assign(400, 300);
        EXPECT_EQ(steps.VerifyTQ3Headers(&records, kind), kind == 2 ? 306 : 305);
        EXPECT_EQ(clock.NowMs() - start, 300000u);
    }
    EXPECT_TRUE(Logged("*Failed to query TQ3 headers due to timeout."));
}

TEST_F(VerifyTest, WaitForConnectAsksThePrinterAfreshEveryThreeSeconds)
{
    // Cached from before the restart: without clearing the cache the first query
    // would answer at once.
    status.cacheValid = true;
    // Two failures, then success: two 3000 ms sleeps and three queries.
    status.blockReadResults = {300, 300};
    EXPECT_EQ(steps.WaitForConnect(3), -1);
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{3000, 3000}));
    EXPECT_EQ(wire.Count("status.QueryStatus"), 3);
    EXPECT_TRUE(Logged("Device responded."));
}

TEST_F(VerifyTest, WaitForConnectGivesUpAfterAMinute)
{
    // 60000 ms at one query every 3000 ms gives 20 queries. The give-up result is 306 for kind 2
    // and 305 otherwise.
    for (const int kind : {2, 3, 4}) {
        SCOPED_TRACE(kind);
        wire.events.clear();
        const uint64_t start = clock.NowMs();
        // 100 scripted failures, more than the 20 queries made.
        status.blockReadResults.assign(100, 300);
        EXPECT_EQ(steps.WaitForConnect(kind), kind == 2 ? 306 : 305);
        EXPECT_EQ(clock.NowMs() - start, 60000u);
        EXPECT_EQ(wire.Count("status.QueryStatus"), 20);
    }
    EXPECT_TRUE(Logged("*ERR - Device didn't response within timeout."));
    EXPECT_TRUE(Logged("End - WaitForConnect (lResult = 305)"));
}

} // namespace

namespace {

// True when `wanted` occurs in `events` in this order (other events between).
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& wanted)
{
    size_t i = 0;
    // Each event matches at most one wanted entry, so a name wanted twice needs two events; the
    // USB transfer test wants ReadFileStatusInfo twice in a row.
    for (const std::string& e : events)
        if (i < wanted.size() && e == wanted[i]) ++i;
    return i == wanted.size();
}

// Drives SendFirmDataAndVerifyResult directly through the fixture's steps object.
class TransferProtocolTest : public TransferTest {
protected:
    // A package of one record that the printer stores as it was sent.
    void UsePackage(uint16_t type = 0x0100)
    {
        // Reset first, so each call starts from the default header with only the type changed.
        record = HeaderSpec();
        record.type = type;
        packageBytes = Package("HX-5170K", {record});
        path = WriteFile("pkg.rpk", packageBytes);
        records = {StoredHeader(record)};
        // Factory headers plus the record, so the verification has to find the record among
        // others.
        status.stored = FactoryHeaders();
        status.stored.push_back(StoredHeader(record));
    }

    // USB replies: received, then written completely.
    void ReceivedAndWritten() { status.fileReplies = {{-1, FileStatusReply(0)}, {-1, FileStatusReply(0)}}; }

    // restart and reconnect are passed on as given; templateFile true sends a tq3 file as header
    // and data.
    ResultCode Transfer(int restart, int reconnect, bool templateFile = false)
    {
        return steps.SendFirmDataAndVerifyResult(path, restart, reconnect, &records, templateFile);
    }

    HeaderSpec record;
    std::string packageBytes;
    std::string path;
    // The records the verification after the transfer looks for.
    std::vector<Tq3HeaderInfo> records;
};

// The replies expect 0, 4096 and 0 bytes. Because the first written reply still expects data,
// further replies are read until one expects nothing.
TEST_F(TransferProtocolTest, UsbPackageReadsFurtherRepliesUntilThePrinterExpectsNothing)
{
    UsePackage();
    status.fileReplies = {{-1, FileStatusReply(0)}, {-1, FileStatusReply(4096)}, {-1, FileStatusReply(0)}};
    CaptureConsole();
    EXPECT_EQ(Transfer(0, 0), -1);
    EXPECT_EQ(Console(),
              "Transferring pkg.rpk\n"
              "Waiting for receiving completion pkg.rpk\n"
              "Waiting for writing completion pkg.rpk\n"
              "Verifying pkg.rpk\n");
    // 60000 ms for the receiving reply, and 120000 ms for the written reply and each further one.
    EXPECT_EQ(status.fileReplyTimeouts, (std::vector<uint64_t>{60000, 120000, 120000}));
    // SendFirmDataAndVerifyResult writes the package and the leave command; the raster mode
    // command comes from its callers.
    ASSERT_EQ(firmwarePort.writes.size(), 2u);
    EXPECT_EQ(firmwarePort.writes[0], ToBytes(packageBytes));
    EXPECT_EQ(firmwarePort.writes[1], kLeaveRasterMode);
    // A single 3000 ms sleep.
    EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{3000}));
    EXPECT_TRUE(InOrder(wire.events, {"status.QueryNodeName", "port.Write", "status.ReadFileStatusInfoDefault",
                                      "status.ReadFileStatusInfo", "status.ReadFileStatusInfo", "port.Write",
                                      "status.QueryTrStatus", "status.QueryTq3Headers"}));
    // A USB printer is never asked for its HR printer status.
    EXPECT_FALSE(wire.Has("status.QueryHrPrinterStatus"));
    EXPECT_EQ(status.clears, 0);
    EXPECT_TRUE(Logged("End - SendFirmDataAndVerifyResult.(-1)"));
}

// Node name PRN1234 is kind 4, and kind 4 takes the USB way with file-status replies.
TEST_F(TransferProtocolTest, NodeNameOtherThanNetworkIsHandledLikeUsb)
{
    UsePackage();
    status.answers["QueryNodeName"] = {-1, "PRN1234"};
    ReceivedAndWritten();
    EXPECT_EQ(Transfer(0, 0), -1);
    EXPECT_TRUE(wire.Has("status.ReadFileStatusInfoDefault"));
    EXPECT_FALSE(wire.Has("status.QueryHrPrinterStatus"));
}

// Each faulty reply ends the transfer with its result after the package alone, before the status
// is read, and drops the cache.
TEST_F(TransferProtocolTest, UsbReplyFaultsEndTheTransferBeforeRasterModeIsLeft)
{
    using Reply = testsupport::StatusReplyScript;
    // A reply expecting 0 more bytes, with every field correct.
    const Reply ok{-1, FileStatusReply(0)};
    // A good reply logs as head mark 129, size 32 and status type 1. Each row changes one field,
    // sets an error byte, or scripts a failed read whose result is returned.
    const struct {
        const char* name;
        std::vector<Reply> replies;
        ResultCode expected;
        const char* line;
    } cases[] = {
        {"received: head mark",
         {{-1, FileStatusReply(0).HeadMark(0x80)}},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when receiving. HeadMark(128),Size(32),StatusType(1)"},
        {"received: size",
         {{-1, FileStatusReply(0).Size(0x10)}},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when receiving. HeadMark(129),Size(16),StatusType(1)"},
        {"received: status type",
         {{-1, FileStatusReply(0).StatusType(2)}},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when receiving. HeadMark(129),Size(32),StatusType(2)"},
        {"received: error byte",
         {{-1, FileStatusReply(0).Errors(1, 0)}},
         304,
         "*ERR - ReadFileStatusInfo data has error when receiving. Error1(1),Error2(0)"},
        {"received: no reply", {{300, {}}}, 300, "*ERR - Failed to read file status. Error(300)"},
        {"written: head mark",
         {ok, {-1, FileStatusReply(0).HeadMark(0x80)}},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when writing. HeadMark(128),Size(32),StatusType(1),DivByte(0)"},
        {"written: error byte",
         {ok, {-1, FileStatusReply(0).Errors(0, 4)}},
         304,
         "*ERR - ReadFileStatusInfo data has error when writing. Error1(0),Error2(4)"},
        {"written: no reply", {ok, {302, {}}}, 302, "*ERR - Failed to read file status. Error(302)"},
        {"last after 4096: head mark",
         {ok, {-1, FileStatusReply(4096)}, {-1, FileStatusReply(0).HeadMark(0x80)}},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when writing. HeadMark(128),Size(32),StatusType(1),DivByte(0)"},
        {"last after 4096: error byte",
         {ok, {-1, FileStatusReply(4096)}, {-1, FileStatusReply(0).Errors(2, 0)}},
         304,
         "*ERR - ReadFileStatusInfo data has error when writing. Error1(2),Error2(0)"},
        {"after 4096: no reply",
         {ok, {-1, FileStatusReply(4096)}, {303, {}}},
         303,
         "*ERR - Failed to read file status. Error(303)"},
        // The first reply after writing is checked before what it says is still expected.
        {"written: error byte, 4096 still expected",
         {ok, {-1, FileStatusReply(4096).Errors(3, 0)}, ok},
         304,
         "*ERR - ReadFileStatusInfo data has error when writing. Error1(3),Error2(0)"},
        {"written: head mark, 4096 still expected",
         {ok, {-1, FileStatusReply(4096).HeadMark(0x80)}, ok},
         304,
         "*ERR - ReadFileStatusInfo data is invalid when writing. HeadMark(128),Size(32),StatusType(1),DivByte(4096)"},
    };
    UsePackage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        wire.events.clear();
        firmwarePort.writes.clear();
        // Counted per case, so each case needs at least one new clear.
        const int clears = status.clears;
        status.fileReplies.assign(c.replies.begin(), c.replies.end());
        EXPECT_EQ(Transfer(0, 0), c.expected);
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(firmwarePort.writes.size(), 1u); // the package, no command after it
        EXPECT_FALSE(wire.Has("status.QueryTrStatus"));
        EXPECT_GT(status.clears, clears);
    }
}

// Only the first written reply and the last are checked. The middle one carries errors and expects
// 2048 bytes, yet the transfer succeeds and all four replies are used.
TEST_F(TransferProtocolTest, RepliesBetweenTheFirstAndTheLastAreNotChecked)
{
    UsePackage();
    status.fileReplies = {{-1, FileStatusReply(0)},
                          {-1, FileStatusReply(4096)},
                          {-1, StatusBlockBuilder().Errors(9, 9).ExpectedSize(2048)},
                          {-1, FileStatusReply(0)}};
    EXPECT_EQ(Transfer(0, 0), -1);
    EXPECT_TRUE(status.fileReplies.empty());
}

// Each further reply expects 4096 bytes. The wait ends with 304 within 600000 ms plus one 1000 ms
// step, replies are left over, and the last reply read is logged as invalid.
TEST_F(TransferProtocolTest, PrinterThatNeverSaysCompleteIsNotWaitedForWithoutEnd)
{
    UsePackage();
    status.fileReplies = {{-1, FileStatusReply(0)}};
    // 2000 replies, each with 1000 as its third field.
    for (int i = 0; i < 2000; ++i) status.fileReplies.push_back({-1, FileStatusReply(4096), 1000});
    EXPECT_EQ(Transfer(0, 0), 304);
    EXPECT_TRUE(Logged(
        "*ERR - ReadFileStatusInfo data is invalid when writing. HeadMark(129),Size(32),StatusType(1),DivByte(4096)"));
    EXPECT_FALSE(status.fileReplies.empty());
    EXPECT_LE(Elapsed(), 600000u + 1000u);
    EXPECT_EQ(firmwarePort.writes.size(), 1u);
}

// For a template, a written reply that still expects 4096 bytes is a failure, not a reason to read
// on. Only the writing wait of 120000 ms is used.
TEST_F(TransferProtocolTest, TemplateFileThatStillExpectsBytesFails)
{
    HeaderSpec h;
    path = WriteFile("t.tq3", Tq3File(h));
    records = {StoredHeader(h)};
    status.fileReplies = {{-1, FileStatusReply(4096)}, {-1, FileStatusReply(0)}};
    CaptureConsole();
    EXPECT_EQ(Transfer(0, 0, true), 304);
    EXPECT_EQ(Console(), "Transferring t.tq3\nWaiting for writing completion t.tq3\n");
    EXPECT_TRUE(Logged(
        "*ERR - ReadFileStatusInfo data is invalid when writing. HeadMark(129),Size(32),StatusType(1),DivByte(4096)"));
    EXPECT_EQ(status.fileReplyTimeouts, (std::vector<uint64_t>{120000})); // no receiving reply, no further one
    EXPECT_EQ(firmwarePort.sentHeader, ToBytes(Header(h)));
    EXPECT_EQ(firmwarePort.sentData, ToBytes(RecordData(h)));
    // Header and data went through SendFile, and after the failure no leave command is written.
    EXPECT_TRUE(firmwarePort.writes.empty());
}

// The error bytes are checked before the expected size, so the reply is logged as an error and not
// as invalid.
TEST_F(TransferProtocolTest, TemplateFileWhoseReplyHasAnErrorIsLoggedAsSuch)
{
    HeaderSpec h;
    path = WriteFile("t.tq3", Tq3File(h));
    records = {StoredHeader(h)};
    status.fileReplies = {{-1, FileStatusReply(4096).Errors(0, 5)}};
    EXPECT_EQ(Transfer(0, 0, true), 304);
    EXPECT_TRUE(Logged("*ERR - ReadFileStatusInfo data has error when writing. Error1(0),Error2(5)"));
    EXPECT_EQ(Log().find("data is invalid when writing"), std::string::npos);
}

// One written reply of 0 is enough. No receiving reply is read, and the only write is the leave
// command.
TEST_F(TransferProtocolTest, TemplateFileWrittenCompletelyIsVerified)
{
    HeaderSpec h;
    path = WriteFile("t.tq3", Tq3File(h));
    records = {StoredHeader(h)};
    status.stored.push_back(StoredHeader(h));
    status.fileReplies = {{-1, FileStatusReply(0)}};
    EXPECT_EQ(Transfer(0, 0, true), -1);
    EXPECT_FALSE(wire.Has("status.ReadFileStatusInfoDefault"));
    EXPECT_EQ(firmwarePort.writes, (std::vector<Bytes>{kLeaveRasterMode}));
}

// A network printer reads no file-status replies. A restart adds a 45000 ms wait before the 3000
// ms one, and reconnecting replaces the leave command.
TEST_F(TransferProtocolTest, NetworkPrinterWaits)
{
    const struct {
        const char* name;
        int restart;
        int reconnect;
        std::vector<uint32_t> sleeps;
        bool leavesRasterMode;
        const char* console;
    } cases[] = {
        {"no restart records", 0, 0, {3000}, true, "Transferring pkg.rpk\nVerifying pkg.rpk\n"},
        {"restart, no reconnect",
         1,
         0,
         {45000, 3000},
         true,
         "Transferring pkg.rpk\nWaiting for Connection\nVerifying pkg.rpk\n"},
        // The first status query after the restart goes unanswered.
        {"restart and reconnect",
         1,
         1,
         {45000, 3000},
         false,
         "Transferring pkg.rpk\nWaiting for Connection\nReconnecting\nVerifying pkg.rpk\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs its own fake clock for its scope, so sleeps are counted per case.
        platform::FakeClock own;
        platform::ScopedClockOverride use(own);
        Wire w;
        // Both ports are on the network.
        FakePort data(&w, "data", true);
        FakePort firmware(&w, "port", true);
        FakeStatus s(&w, &own);
        FakeVireon v(&w);
        CTransferSteps o;
        o.SetPortInstances(&data, &firmware, &s, &v, &console);
        s.answers["QueryNodeName"] = {-1, "TVW0001"};
        // The first status query after the restart fails.
        s.blockReadResults = {300};
        // With a restart, type 0x0600 makes the record a restart record.
        UsePackage(c.restart != 0 ? 0x0600 : 0x0100);
        // UsePackage fills the fixture's status object; this case's own status object needs the
        // same stored headers.
        s.stored = status.stored;

        CaptureConsole();
        EXPECT_EQ(o.SendFirmDataAndVerifyResult(path, c.restart, c.reconnect, &records, false), -1);
        EXPECT_EQ(Console(), c.console);
        EXPECT_EQ(own.Sleeps(), c.sleeps);
        EXPECT_FALSE(w.Any("status.ReadFileStatusInfo"));
        ASSERT_FALSE(firmware.writes.empty());
        EXPECT_EQ(firmware.writes[0], ToBytes(packageBytes));
        EXPECT_EQ(firmware.writes.size(), c.leavesRasterMode ? 2u : 1u);
        if (c.leavesRasterMode) {
            EXPECT_EQ(firmware.writes[1], kLeaveRasterMode);
        }
        // The HR printer status is asked before the status block.
        EXPECT_TRUE(InOrder(w.events, {"status.QueryHrPrinterStatus", "status.QueryTrStatus"}));
    }
    EXPECT_TRUE(Logged("Start to Wait. LAN_TIMEOUT_FOR_TRY_RECONNECTING"));
}

// The restart wait is 45000 ms for a network printer and 5000 ms for USB, followed by queries
// every 3000 ms. After 20 failed queries the result is 306 for the network printer and 305 for
// USB.
TEST_F(TransferProtocolTest, PrinterThatNeverComesBackFromItsRestart)
{
    const struct {
        const char* nodeName;
        ResultCode expected;
        std::vector<uint32_t> firstSleeps;
    } cases[] = {
        {"TVN0001", 306, {45000, 3000}},
        {"USB", 305, {5000, 3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nodeName);
        platform::FakeClock own;
        platform::ScopedClockOverride use(own);
        Wire w;
        FakePort firmware(&w, "port");
        FakeStatus s(&w, &own);
        CTransferSteps o;
        o.SetPortInstances(&dataPort, &firmware, &s, &vireon, &console);
        s.answers["QueryNodeName"] = {-1, c.nodeName};
        s.fileReplies = {{-1, FileStatusReply(0)}, {-1, FileStatusReply(0)}};
        // 100 failures, more than the 20 queries made.
        s.blockReadResults.assign(100, 300);
        UsePackage(0x0600);

        EXPECT_EQ(o.SendFirmDataAndVerifyResult(path, 1, 1, &records, false), c.expected);
        const std::vector<uint32_t> sleeps = own.Sleeps();
        ASSERT_GE(sleeps.size(), 2u);
        EXPECT_EQ(std::vector<uint32_t>(sleeps.begin(), sleeps.begin() + 2), c.firstSleeps);
        EXPECT_EQ(w.Count("status.QueryStatus"), 20);
        EXPECT_FALSE(w.Has("status.QueryTrStatus"));
        // Only the package was written.
        EXPECT_EQ(firmware.writes.size(), 1u);
    }
    EXPECT_TRUE(Logged("Start to Wait. USB_TIMEOUT_FOR_TRY_RECONNECTING"));
    EXPECT_TRUE(Logged("*ERR - Device didn't response within timeout."));
}

// Polling gives up after 20 queries. A network printer asks its HR status and returns 0 while the
// rows named printing or unreadable answer. An idle network printer and a USB printer ask the
// status block, and the last failure is the result.
TEST_F(TransferProtocolTest, StatusPollingThatNeverSucceeds)
{
    using HrReply = std::pair<int32_t, int>;
    using Reply = testsupport::StatusReplyScript;
    const struct {
        const char* name;
        const char* nodeName;
        // Each HR reply is a result and a state.
        std::vector<HrReply> hr;
        std::vector<Reply> tr;
        ResultCode expected;
        bool asksTrStatus;
    } cases[] = {
        {"network printer printing", "TVW0001", std::vector<HrReply>(30, {-1, 4}), {}, 0, false},
        {"network printer unreadable", "TVW0001", std::vector<HrReply>(30, {300, 0}), {}, 0, false},
        {"network printer idle, no status block", "TVW0001", {}, std::vector<Reply>(30, {300, {}}), 300, true},
        {"usb printer silent", "USB", {}, std::vector<Reply>(30, {300, {}}), 300, true},
    };
    // UsePackage runs once; each case scripts its replies anew.
    UsePackage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        wire.events.clear();
        status.answers["QueryNodeName"] = {-1, c.nodeName};
        status.hrReplies.assign(c.hr.begin(), c.hr.end());
        status.trReplies.assign(c.tr.begin(), c.tr.end());
        ReceivedAndWritten();
        EXPECT_EQ(Transfer(0, 0), c.expected);
        EXPECT_TRUE(Logged("Not responded. (" + std::to_string(c.expected) + ")"));
        // Exactly 20 polls of whichever query the printer kind uses.
        EXPECT_EQ(wire.Count(c.asksTrStatus ? "status.QueryTrStatus" : "status.QueryHrPrinterStatus"), 20);
        EXPECT_EQ(wire.Has("status.QueryTrStatus"), c.asksTrStatus);
        // The stored headers are never checked after polling fails.
        EXPECT_FALSE(wire.Has("status.QueryTq3Headers"));
    }
}

// With a restart, byte 6 of the live block decides. 0 skips the verification and succeeds; 1 runs
// it and fails with 304 because the record is missing. Without a restart and with byte 6 at 0, the
// verification still runs.
TEST_F(TransferProtocolTest, ByteSixDecidesWhetherRestartRecordsAreVerified)
{
    const struct {
        int restart;
        uint8_t byte6;
        ResultCode expected;
        bool verified;
    } cases[] = {
        {1, 0, -1, false},
        {1, 1, 304, true},
        {0, 0, 304, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.restart) + "/" + std::to_string(c.byte6));
        ClearLog();
        wire.events.clear();
        UsePackage(c.restart != 0 ? 0x0600 : 0x0100);
        status.stored = FactoryHeaders(); // the record is not among them
        status.answers["QueryNodeName"] = {-1, "TVW0001"};
        status.live.bytes[6] = c.byte6;
        CaptureConsole();
        EXPECT_EQ(Transfer(c.restart, 0), c.expected);
        EXPECT_EQ(Console().find("Verifying pkg.rpk") != std::string::npos, c.verified);
        EXPECT_EQ(wire.Has("status.QueryTq3Headers"), c.verified);
        if (!c.verified) {
            EXPECT_TRUE(Logged("Not responded. (-1)"));
        }
    }
}

// With HTTPS already switched on, the package goes out as one client send with path kind 0 and
// head kind 1, and the leave command as a second; no port is touched.
TEST_F(TransferProtocolTest, HttpsTargetGetsThePackageAndTheCommandThroughTheClient)
{
    UsePackage();
    status.answers["QueryNodeName"] = {-1, "TVW0001"};
    vireon.httpTransfer = true;
    EXPECT_EQ(Transfer(0, 0), -1);
    ASSERT_EQ(vireon.sends.size(), 2u);
    EXPECT_EQ(vireon.sends[0].pathKind, 0);
    EXPECT_EQ(vireon.sends[0].headKind, 1);
    EXPECT_EQ(vireon.sends[0].data, ToBytes(packageBytes));
    EXPECT_EQ(vireon.sends[1].data, kLeaveRasterMode);
    EXPECT_FALSE(wire.Any("port."));
}

// Refusals before sending: an empty path or null records give 0, a failed connection query returns
// its result, and a missing file gives 108. None of them writes to a port or to the console.
TEST_F(TransferProtocolTest, RefusedBeforeAnythingIsSent)
{
    UsePackage();
    CaptureConsole();
    EXPECT_EQ(steps.SendFirmDataAndVerifyResult("", 0, 0, &records, false), 0);
    EXPECT_EQ(steps.SendFirmDataAndVerifyResult(path, 0, 0, nullptr, false), 0);
    EXPECT_TRUE(Logged("*ERR - The TQ3 header pointer is not initialized or the file path is empty."));

    status.answers["QueryNodeName"].result = 300;
    EXPECT_EQ(Transfer(0, 0), 300);
    // The result is logged in hex: 300 as 12c.
    EXPECT_TRUE(Logged("*ERR - Failed to GetCurrentConnection. 12c"));
    EXPECT_EQ(Console(), "");
    EXPECT_FALSE(wire.Any("port."));
    EXPECT_EQ(status.clears, 4); // the connection query drops it once more itself

    status.answers["QueryNodeName"].result = -1;
    // With the node name answered again, a missing file is refused with 108 before any port write
    // or file-status read.
    EXPECT_EQ(steps.SendFirmDataAndVerifyResult(FilesFolder() + "gone.rpk", 0, 0, &records, false), 108);
    EXPECT_FALSE(wire.Any("port."));
    EXPECT_FALSE(wire.Any("status.ReadFileStatusInfo"));
}

} // namespace
