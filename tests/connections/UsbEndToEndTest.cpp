// The USB status object and the USB port through the real rivlet2.so, copied into
// a program folder of the test's own, against the printer simulator's USB
// endpoint in the test's system image. Waits run on a scaled clock, in this
// process, in the library and in the simulator alike.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "LoopbackAddress.h"
#include "Simulator.h"
#include "TestRoot.h"
#include "TimeScale.h"
#include "connections/CPort_Usb_Rivlet.h"
#include "connections/CStatus_usb.h"
#include "common/DebugLog.h"
#include "common/MediaInfo.h"
#include "common/ProgramFolder.h"
#include "common/Tq3HeaderInfo.h"
#include "platform/process/Clock.h"
#include "UsbPortLock.h"
#include "platform/files/NamedMutex.h"

namespace usbtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Queue name that MachineRegistry registers and that every status object and port below is built
// with.
constexpr const char* kQueue = "Label 1";

// A queue on USB001 whose device (the library's placeholder vendor 0000) has the
// test's endpoint.
std::string MachineRegistry(const std::string& socket)
{
    // The DeviceInstanceId under the queue's PnPData carries the prefix that the USB device's
    // ParentIdPrefix repeats, which ties the queue to that device entry; the last value maps the
    // device's symbolic path to `socket`, the same endpoint SetUp hands the simulator.
    return "Windows Registry Editor Version 5.00\r\n\r\n"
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
           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009\\Device "
           "Parameters]\n"
           "\"SymbolicName\"=\"\\\\??\\\\usb#vid_0000&pid_2000#000000009#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\"\n"
           "\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n"
           "\"\\\\\\\\?\\\\usb#vid_0000&pid_2000#000000009#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\"=\"" +
           socket + "\"\n\n";
}

// Stream insertion copies everything through the buffer; a source that cannot be opened inserts
// nothing, which sets the output's failbit, so that case returns false.
bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() && out.good();
}

// A missing file yields an empty string rather than an error, which the size assertions on the
// stored templates then catch.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The count includes "." and ".." and the descriptor opendir itself holds; these extras are the
// same on every call, so the number means something only when compared with another call, as the
// tests do.
size_t OpenDescriptors()
{
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

// Diagnostic listing for a failed descriptor comparison; readlink does not terminate its output,
// so the zeroed buffer and the size minus one keep the target a C string, and entries that are not
// links, such as "." and "..", show "?".
std::string Descriptors()
{
    std::string out;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[512] = {};
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            out += std::string(e->d_name) + " -> " + (n > 0 ? target : "?") + "\n";
        }
        closedir(d);
    }
    return out;
}

// True when nobody holds the port's mutex (it is taken and let go at once).
bool PortLockFree()
{
    // A mutex that cannot be opened counts as held, so a missing lock never passes as free.
    auto mutex = platform::NamedMutex::Open(testsupport::UsbPortMutexName(testsupport::kTestUsbDevicePath));
    if (!mutex) return false;
    const platform::MutexWaitResult r = mutex->Wait(0);
    // Either result in which the zero-length wait got the mutex counts as free; a time-out means
    // some other holder has it.
    return r == platform::MutexWaitResult::Acquired || r == platform::MutexWaitResult::Abandoned;
}

// A 128-byte template header for the printer (series 7, model E): type, data
// size and the data's 16-bit sum, the title at 32.
Bytes TemplateHeader(const std::string& title, uint32_t size, uint16_t checksum)
{
    Bytes h(128, 0);
    h[0] = 0x90;
    h[1] = 0x80;
    // The series and model bytes match the simulator's default printer, the '7' and 'E' that
    // StatusMediaAndCodes reads back.
    h[2] = '7';
    h[3] = 'E';
    h[4] = '0';
    h[6] = 0x00; // type 0x0100: a layout, no restart
    h[7] = 0x01;
    // Checksum low byte first: 0x8BE0 gives 0xE0 at 14 and 0x8B at 15.
    h[14] = static_cast<uint8_t>(checksum);
    h[15] = static_cast<uint8_t>(checksum >> 8);
    // Size low byte first at 16 to 19: 0x80001 becomes 01 00 08 00.
    h[16] = static_cast<uint8_t>(size);
    h[17] = static_cast<uint8_t>(size >> 8);
    h[18] = static_cast<uint8_t>(size >> 16);
    h[19] = static_cast<uint8_t>(size >> 24);
    // Titles here are at most eight characters, well inside the 96 bytes after offset 32.
    std::copy(title.begin(), title.end(), h.begin() + 32);
    return h;
}

// Each test gets a fresh root, environment, copy of the library and simulator, so no printer state
// or lock carries from one test to the next.
class UsbEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::make_unique<harness::TestRoot>();
        // The scale must be in the environment before the process clock first reads it; the
        // assertion below stops the test if the clock already started unscaled, since every time
        // bound in these tests assumes the scaled clock.
        root_->SetEnv("ZENTAG_TIME_SCALE", harness::kEndToEndTimeScaleText);
        env_ = std::make_unique<harness::ScopedProcessEnvironment>(root_->Environment());
        ASSERT_EQ(platform::TimeScale(), harness::kEndToEndTimeScale)
            << "the clock of this process was started unscaled";

        socket_ = root_->PathOf("usb.sock");
        // Written before the simulator starts, so the library and the simulator agree on the
        // socket path.
        root_->WriteFile(root_->SystemDir() + "/HKLM.reg", MachineRegistry(socket_));

        programFolder_ = root_->Path() + "/program/";
        ASSERT_TRUE(harness::MakeDirectories(programFolder_));
        // The library is loaded from the program folder, so each test has a copy it may delete, as
        // WithoutTheLibraryEveryOperationGives113 does.
        ASSERT_TRUE(CopyFile(std::string(ZENTAG_BIN_DIR) + "/rivlet2.so", programFolder_ + "rivlet2.so"));
        // Only the address of programFolder_ is handed over, so that member must outlive its use;
        // TearDown clears it before the fixture goes.
        SetProgramFolderForTesting(&programFolder_);
        ResetDebugLogPathForTesting();

        address_ = std::make_unique<harness::LoopbackAddress>();
        harness::SimulatorOptions options;
        options.address = address_->Text();
        options.stateDir = root_->PathOf("sim");
        options.tcpPort = 0;
        options.httpsPort = 0;
        options.snmpPort = 0;
        options.usbEndpoints = {socket_};
        // The simulator runs under the same time scale, so its replies and restarts line up with
        // the waits measured here.
        options.extraEnv = {std::string("ZENTAG_TIME_SCALE=") + harness::kEndToEndTimeScaleText};
        sim_ = std::make_unique<harness::Simulator>(options);
        ASSERT_TRUE(sim_->Running()) << sim_->ErrorOutput();
    }

    void TearDown() override
    {
        // Teardown runs in reverse: the simulator stops first so nothing still talks to the
        // socket, the program folder pointer is cleared before the string and root it refers to,
        // and the root, which owns the files, goes last.
        sim_.reset();
        address_.reset();
        SetProgramFolderForTesting(nullptr);
        ResetDebugLogPathForTesting();
        env_.reset();
        root_.reset();
    }

    harness::Simulator& Sim() { return *sim_; }
    harness::TestRoot& Root() { return *root_; }
    const std::string& ProgramFolder() const { return programFolder_; }

    // Program milliseconds passed since `start` (a TickCountMs value).
    static uint64_t Since(uint64_t start) { return platform::TickCountMs() - start; }

private:
    std::unique_ptr<harness::TestRoot> root_;
    std::unique_ptr<harness::ScopedProcessEnvironment> env_;
    std::string socket_;
    std::string programFolder_;
    std::unique_ptr<harness::LoopbackAddress> address_;
    std::unique_ptr<harness::Simulator> sim_;
};

TEST_F(UsbEndToEndTest, StatusMediaAndCodes)
{
    CStatus_usb status(kQueue);
    ASSERT_TRUE(status.IsAvailable());
    // Preset to a value the query must overwrite, so the check shows the call wrote 0.
    int32_t state = -5;
    ASSERT_EQ(status.QueryStatus(&state), -1);
    EXPECT_EQ(state, 0);
    char series = 0, model = 0;
    ASSERT_EQ(status.QuerySeriesAndModelCode(&series, &model), -1);
    EXPECT_EQ(series, '7');
    EXPECT_EQ(model, 'E');
    std::string text;
    ASSERT_EQ(status.QueryCountryCode(&text), -1);
    EXPECT_EQ(text, "USA");
    ASSERT_EQ(status.QueryDeviceName(&text), -1);
    EXPECT_EQ(text, "Tarvell HX-5170K");
    MediaInfo media;
    ASSERT_EQ(status.QueryMediaInfo(&media), -1);
    EXPECT_EQ(media.width, 62);
    EXPECT_EQ(media.mediaType, 0x0A);
    // One status command in total shows that the series, country, name and media queries all
    // answered from the block the first QueryStatus read.
    EXPECT_TRUE(Sim().WaitForEvents({Sim().Field("event", "command"), Sim().Field("name", "status")}, 1));
    EXPECT_EQ(Sim().EventsWith({Sim().Field("event", "command"), Sim().Field("name", "status")}).size(), 1u)
        << "one status request fills the cache for the rest";

    // Error word 16 is seen only once the cache is cleared; 0x3003 is the state the library
    // reports for it.
    ASSERT_TRUE(Sim().Set(R"({"printer":{"error_word":16}})"));
    ASSERT_EQ(status.QueryStatus(&state), -1);
    EXPECT_EQ(state, 0) << "still the cached block";
    status.ClearStatusCache();
    ASSERT_EQ(status.QueryStatus(&state), -1);
    EXPECT_EQ(state, 0x3003);

    uint8_t block[32] = {};
    ASSERT_EQ(status.QueryTrStatus(block), -1);
    EXPECT_EQ(block[0], 0x81);
    EXPECT_EQ(block[18], 1);
}

TEST_F(UsbEndToEndTest, PaperOfASeries6Printer)
{
    // The library turns paper code 2133 into the name "Letter" and passes the form length and
    // bottom margin through unchanged.
    ASSERT_TRUE(
        Sim().Set(R"({"printer":{"series":"6","model":"C","paper_code":2133,"form_length":66,"bottom_margin":3}})"));
    CStatus_usb status(kQueue);
    MediaInfo media;
    ASSERT_EQ(status.QueryMediaInfo(&media), -1);
    EXPECT_EQ(media.series, '6');
    EXPECT_EQ(media.name, "Letter");
    EXPECT_EQ(media.formLength, 66);
    EXPECT_EQ(media.bottomMargin, 3);
}

TEST_F(UsbEndToEndTest, FontsTemplateHeadersAndFirmware)
{
    // The simulator lists slot 5 before slot 2, yet the test expects the result in index order.
    ASSERT_TRUE(Sim().Set(R"({"printer":{"fonts":[)"
                          R"({"index":5,"name":"Serif","checksum":4660,"size":20480},)"
                          R"({"index":2,"name":"Mono","checksum":17,"size":1024}]}})"));
    CStatus_usb status(kQueue);
    std::vector<UserFontEntry> fonts;
    ASSERT_EQ(status.QueryFontList(&fonts), -1);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].Name(), "Mono");
    EXPECT_EQ(fonts[0].Index(), 2);
    EXPECT_EQ(fonts[1].Name(), "Serif");
    EXPECT_EQ(fonts[1].Checksum(), 4660);
    EXPECT_EQ(fonts[1].DataSize(), 20480u);

    std::vector<Tq3HeaderInfo> headers;
    ASSERT_EQ(status.QueryTq3Headers(&headers), -1);
    // The three headers come from the simulator's defaults; nothing set above adds them.
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].Title(), "TVBOOT");
    EXPECT_EQ(headers[1].Title(), "TVMAIN");
    EXPECT_EQ(headers[1].type, 0x0600);
    EXPECT_EQ(headers[1].series, '7');
    EXPECT_EQ(headers[1].model, 'E');
    EXPECT_EQ(headers[2].Title(), "TVRES");

    std::string version;
    ASSERT_EQ(status.QueryFirmwareVersion(&version), -1);
    EXPECT_EQ(version, "Main 1.05");
    // The second query sees the changed version, so the firmware version is read afresh rather
    // than from the status cache.
    ASSERT_TRUE(Sim().Set(R"({"printer":{"config_key":"ProgVer","firmware":"2.10"}})"));
    ASSERT_EQ(status.QueryFirmwareVersion(&version), -1);
    EXPECT_EQ(version, "Main 2.10");
}

TEST_F(UsbEndToEndTest, MemoryAndPageCount)
{
    ASSERT_TRUE(Sim().Set(R"({"printer":{"memory_total":16777216,"memory_free":1234567,"page_count":98765}})"));
    CStatus_usb status(kQueue);
    uint32_t bytes = 0;
    // The second argument chooses the figure: 1 gives the total and 0 the free memory, as the
    // expected values show.
    ASSERT_EQ(status.QueryMemory(&bytes, 1), -1);
    EXPECT_EQ(bytes, 16777216u);
    ASSERT_EQ(status.QueryMemory(&bytes, 0), -1);
    EXPECT_EQ(bytes, 1234567u);
    std::string count;
    ASSERT_EQ(status.QueryTotalPageCount(&count), -1);
    EXPECT_EQ(count, "Print Page Count      98765");
    EXPECT_TRUE(Sim().WaitForEvent({Sim().Field("name", "raster_mode"), Sim().Field("arg", 255)}))
        << "command mode is left after the page count";
    // Exactly two raster_mode commands go out for the page count, the one with 255 among them.
    EXPECT_EQ(Sim().EventsWith({Sim().Field("event", "command"), Sim().Field("name", "raster_mode")}).size(), 2u);
}

TEST_F(UsbEndToEndTest, FileTransfersArriveWhole)
{
    struct Row {
        const char* title;
        uint32_t size;
        uint32_t batch; // the printer's batch size, 0: all at once
    };
    // 0x80001 bytes is one past 512 KiB and goes in one batch; 500000 bytes with a batch of 250000
    // must arrive in two.
    const Row kRows[] = {{"ONEBATCH", 0x80001, 0}, {"TWOBATCH", 500000, 250000}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.title);
        // Set before each row, since the simulator keeps its settings between rows.
        ASSERT_TRUE(Sim().Set("{\"printer\":{\"transfer_batch\":" + std::to_string(row.batch) + "}}"));
        Bytes data(row.size);
        uint16_t sum = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            // The i / 509 term shifts the pattern every 509 bytes, so a dropped or repeated block
            // does not go unseen.
            data[i] = static_cast<uint8_t>((i * 131 + i / 509) & 0xFF);
            sum = static_cast<uint16_t>(sum + data[i]);
        }
        const Bytes header = TemplateHeader(row.title, row.size, sum);

        auto port = std::make_unique<CPort_Usb_Rivlet>(kQueue);
        ASSERT_TRUE(port->IsDllLoaded());
        ASSERT_TRUE(port->Open(0));
        port->SetTimeout(60000);
        uint32_t written = 0;
        testsupport::ConsoleCapture printed;
        // The header length is passed apart from the data, and written counts data bytes only,
        // which is why it must equal row.size.
        const int32_t result = port->SendFile(header.data(), 128, data.data(), row.size, &written);
        ASSERT_EQ(result, -1);
        EXPECT_EQ(written, row.size);

        // Waiting first, then counting, shows the template was stored exactly once and with the
        // full size.
        ASSERT_TRUE(Sim().WaitForEvent({Sim().Field("event", "template_stored"), Sim().Field("title", row.title)}));
        const auto stored =
            Sim().EventsWith({Sim().Field("event", "template_stored"), Sim().Field("title", row.title)});
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_NE(stored[0].find(Sim().Field("size", row.size)), std::string::npos) << stored[0];

        // The printer's completion reply is left for the caller.
        auto status = std::make_unique<CStatus_usb>(kQueue);
        uint8_t reply[32] = {};
        // A separate status object reads the reply, waiting up to 10000 ms, since SendFile leaves
        // it unread.
        ASSERT_EQ(status->ReadFileStatusInfo(reply, 10000), -1);
        EXPECT_EQ(reply[0], 0x81);
        EXPECT_EQ(reply[24] | reply[25] | reply[26] | reply[27], 0) << "nothing more expected";
        EXPECT_EQ(reply[8], 0) << "stored without error";
        // Each port holds the printer while it lives; the last one lets it go.
        EXPECT_FALSE(PortLockFree());
        port.reset();
        EXPECT_FALSE(PortLockFree());
        status.reset();
        EXPECT_TRUE(PortLockFree());
    }
    // Header and data exactly as sent, in the simulator's store.
    const std::string store = Sim().StateDir() + "/store/templates/";
    // The store numbers files in the order they arrive, so ONEBATCH, sent first, is 0001.
    const std::string first = ReadWholeFile(store + "0001-ONEBATCH.tq3");
    ASSERT_EQ(first.size(), 128u + 0x80001u);
    // Checks the one byte past 512 KiB: 0x80000 * 131 ends in 0x00 and 0x80000 / 509 is 1030, so
    // the byte must be 1030 & 0xFF = 6.
    EXPECT_EQ(static_cast<uint8_t>(first[128 + 0x80000]), static_cast<uint8_t>((0x80000 * 131 + 0x80000 / 509) & 0xFF));
    const std::string second = ReadWholeFile(store + "0002-TWOBATCH.tq3");
    ASSERT_EQ(second.size(), 128u + 500000u);
    // Sampling every 4999th byte up to 499900 covers both batches, on either side of offset
    // 250000.
    for (size_t i = 0; i < 500000; i += 4999) {
        ASSERT_EQ(static_cast<uint8_t>(second[128 + i]), static_cast<uint8_t>((i * 131 + i / 509) & 0xFF)) << i;
    }
}

TEST_F(UsbEndToEndTest, APortHeldByAnotherProcessGives200WithinTheBudget)
{
    // The test itself takes the port's mutex, as another process holding the printer would.
    auto holder = platform::NamedMutex::Open(testsupport::UsbPortMutexName(testsupport::kTestUsbDevicePath));
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Wait(0), platform::MutexWaitResult::Acquired);

    CStatus_usb status(kQueue);
    // Counted before the failing calls, so the descriptor check below compares like with like.
    const size_t descriptors = OpenDescriptors();
    const uint64_t start = platform::TickCountMs();
    int32_t state = 0;
    // The 200 comes only after at least 5000 ms of waiting and before 9000 ms.
    EXPECT_EQ(status.QueryStatus(&state), 200);
    const uint64_t elapsed = Since(start);
    EXPECT_GE(elapsed, 5000u) << "the USB time-out is the lock budget";
    EXPECT_LT(elapsed, 9000u);

    {
        CPort_Usb_Rivlet port(kQueue);
        EXPECT_FALSE(port.Open(0)) << "the port cannot be held";
        const Bytes header = TemplateHeader("HELD", 4, 4);
        const Bytes data = {1, 1, 1, 1};
        uint32_t written = 0;
        // SendFile on a port whose Open failed gives the same 200.
        EXPECT_EQ(port.SendFile(header.data(), 128, data.data(), 4, &written), 200);
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }

    holder->Release();
    // Once released, the status object takes the mutex and keeps it while it lives, so the test's
    // own zero wait then times out.
    ASSERT_EQ(status.QueryStatus(&state), -1) << "nothing was left holding the port";
    EXPECT_FALSE(PortLockFree()) << "the status object holds it now";
    ASSERT_EQ(holder->Wait(0), platform::MutexWaitResult::TimedOut);
}

TEST_F(UsbEndToEndTest, APrinterThatSendsGarbageOrNothing)
{
    struct Row {
        const char* name;
        const char* usb; // the simulator's usb settings
        int32_t result;
        uint64_t maxMs;
    };
    const Row kRows[] = {
        // Two passes of about 2000 ms; a read that brings nothing can outlast its
        // window by a library call, and a loaded machine adds some more.
        {"silent", R"({"silent":true})", 300, 12000},
        {"garbage status", R"({"replies":{"status":{"patch":{"2":0},"times":5}}})", 105, 6000},
        {"status cut short", R"({"replies":{"status":{"truncate":20,"times":5}}})", 300, 12000},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // Reset clears what the previous row set, so only this row's USB behaviour applies.
        ASSERT_TRUE(Sim().Reset());
        ASSERT_TRUE(Sim().Set(std::string("{\"usb\":") + row.usb + "}"));
        {
            CStatus_usb status(kQueue);
            const uint64_t start = platform::TickCountMs();
            int32_t state = 0;
            EXPECT_EQ(status.QueryStatus(&state), row.result);
            EXPECT_LE(Since(start), row.maxMs);
            // A failed query leaves no cached block behind, and the scope ends the status object
            // before the lock check.
            EXPECT_FALSE(status.IsCacheValid());
        }
        // The lock is let go even after a failed query.
        EXPECT_TRUE(PortLockFree());
    }
    ASSERT_TRUE(Sim().Reset());
    ASSERT_TRUE(Sim().Set(R"({"usb":{"silent":true}})"));
    CStatus_usb status(kQueue);
    uint32_t bytes = 0;
    // A silent printer gives 300 from the memory and page-count queries too, not a success with an
    // empty value.
    EXPECT_EQ(status.QueryMemory(&bytes, 0), 300) << "no answer is not a size of 0";
    std::string count;
    EXPECT_EQ(status.QueryTotalPageCount(&count), 300);
}

TEST_F(UsbEndToEndTest, APrinterUnpluggedDuringATransfer)
{
    // The device drops after 100000 bytes and takes 30 scaled seconds to come back, longer than
    // the port's 20000 ms time-out.
    ASSERT_TRUE(Sim().Set(R"({"usb":{"unplug_after":100000},"printer":{"restart_seconds":30}})"));
    Sim().AllowProtocolErrors(); // the unplug ends the stream inside the transfer
    Bytes data(300000, 0x41);
    // All 300000 bytes are 0x41, so the sum is 300000 * 0x41 = 19500000, which wraps to 0x8BE0.
    const Bytes header = TemplateHeader("PULLED", 300000, static_cast<uint16_t>((300000u * 0x41u) & 0xFFFF));
    // The library keeps its connection to the printer for the process: count the
    // descriptors once it is made.
    {
        CStatus_usb before(kQueue);
        int32_t idle = 0;
        ASSERT_EQ(before.QueryStatus(&idle), -1);
        // Counted after the first query, once the library's lasting connection exists, so that
        // connection is not taken for a new descriptor.
        const size_t descriptors = OpenDescriptors();
        CPort_Usb_Rivlet port(kQueue);
        ASSERT_TRUE(port.Open(0));
        port.SetTimeout(20000);
        const uint64_t start = platform::TickCountMs();
        uint32_t written = 0;
        const int32_t result = port.SendFile(header.data(), 128, data.data(), 300000, &written);
        // The transfer stops with 302, short of the full size, within the time-out plus 6000 ms.
        EXPECT_EQ(result, 302);
        EXPECT_LT(written, 300000u);
        EXPECT_LE(Since(start), 20000u + 6000u);
        // On a mismatch the full descriptor list goes into the failure message.
        EXPECT_EQ(OpenDescriptors(), descriptors) << Descriptors();
        // While the device is gone, the hold stays and a command cannot go out.
        int32_t state = 0;
        EXPECT_EQ(before.QueryStatus(&state), -1) << "from the cache";
        before.ClearStatusCache();
        // After clearing the cache, a fresh query cannot reach the unplugged device.
        EXPECT_NE(before.QueryStatus(&state), -1);
        EXPECT_FALSE(PortLockFree());
    }
    // Leaving the scope ends both objects and so frees the lock.
    EXPECT_TRUE(PortLockFree());

    // Nothing there now: the status object fails within its passes.
    CStatus_usb status(kQueue);
    int32_t state = 0;
    // With the device still gone the port cannot be taken, and the failed attempt leaves the lock
    // free.
    EXPECT_EQ(status.QueryStatus(&state), 200) << "the port cannot be taken without its device";
    EXPECT_TRUE(PortLockFree());
}

TEST_F(UsbEndToEndTest, WithoutTheLibraryEveryOperationGives113)
{
    // Removing the copy makes the library fail to load for every object made after this point.
    ASSERT_EQ(std::remove((ProgramFolder() + "rivlet2.so").c_str()), 0);
    CStatus_usb status(kQueue);
    int32_t state = 0;
    EXPECT_EQ(status.QueryStatus(&state), 113);
    std::vector<UserFontEntry> fonts;
    EXPECT_EQ(status.QueryFontList(&fonts), 113);
    CPort_Usb_Rivlet port(kQueue);
    EXPECT_FALSE(port.IsDllLoaded());
    EXPECT_FALSE(port.Open(0));
    const Bytes data(4, 0);
    uint32_t written = 0;
    EXPECT_EQ(port.Write(data.data(), 4, &written), 113);
    // No USB connection reaches the simulator at all.
    EXPECT_TRUE(Sim().Connections("usb").empty());
}

} // namespace
} // namespace usbtest
