// Every information query from the command line over every channel, against the
// simulator's default printer (HX-5170K, country '0', firmware 1.05, 8 MiB of which
// 3 MiB are free, 1234 pages, 62 mm continuous tape).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"

namespace e2e {
namespace {

constexpr const char* kPrinterConfig = R"({"printer":{"memory_total":8388608,"memory_free":3145728,)"
                                       R"("fonts":[{"index":3,"name":"MyFont","checksum":4660,"size":204800},)"
                                       R"({"index":1,"name":"Sans Bold","checksum":22136,"size":1536}]}})";

struct Answer {
    int exitStatus;
    std::string out;
};

struct QueryRow {
    std::vector<std::string> arguments;
    Answer address, usbQueue, lanQueue;
};

const Answer& For(const QueryRow& row, Channel channel)
{
    switch (channel) {
    case Channel::Address:
        return row.address;
    case Channel::UsbQueue:
        return row.usbQueue;
    case Channel::LanQueue:
        break;
    }
    return row.lanQueue;
}

class QueriesE2ETest : public TargetE2ETest, public ::testing::WithParamInterface<Channel> {};

TEST_P(QueriesE2ETest, EveryQueryPrintsItsAnswer)
{
    StartPrinter(kPrinterConfig);
    const Answer notServed = {107, ResultLine(107)};
    const Answer nothingRead = {0, "Read length: 0\nRead Content: \n"};
    const QueryRow rows[] = {
        {{"/get_devicename"}, {0, "Tarvell HX-5170K\n"}, {0, "Tarvell HX-5170K\n"}, {0, "Tarvell HX-5170K\n"}},
        // SNMP forms the version from the printer's "V105"; USB reads it from the
        // configuration text.
        {{"/get_firmwarever"}, {0, "Main V1.05\n"}, {0, "Main 1.05\n"}, {0, "Main V1.05\n"}},
        {{"/get_countrycode"}, {0, "USA\n"}, {0, "USA\n"}, {0, "USA\n"}},
        {{"/get_total_memory"},
         {0, "All Storage Space       8,192KB\n"},
         {0, "All Storage Space       8,192KB\n"},
         {0, "All Storage Space       8,192KB\n"}},
        {{"/get_free_memory"},
         {0, "Storage Available       3,072KB\n"},
         {0, "Storage Available       3,072KB\n"},
         {0, "Storage Available       3,072KB\n"}},
        {{"/get_totalpage"},
         {0, "Print Page Count      1234\n"},
         {0, "Print Page Count      1234\n"},
         {0, "Print Page Count      1234\n"}},
        // Device management is read only from a printer given by address.
        {{"/get_mdm_status"}, {0, "Direct Mode : OFF\n"}, notServed, notServed},
        {{"/get_current_mediainfo"},
         {0, "Continuous Length Tape, 62mm\n"},
         {0, "Continuous Length Tape, 62mm\n"},
         {0, "Continuous Length Tape, 62mm\n"}},
        // Nothing waits to be read; an address never reads the buffer.
        {{"/read_buffer"}, notServed, nothingRead, nothingRead},
        // Fonts by index; an address is refused, and the SNMP status object behind
        // a TCP/IP queue does not serve the font-support test.
        {{"/get_fonts"},
         notServed,
         // "%3d   %s %sKB": the name padded to 15, the size in KB in 7 places.
         {0,
          "Index Font                 Size\n"
          "  1   "
          "Sans Bold      "
          " "
          "      1"
          "KB\n"
          "  3   "
          "MyFont         "
          " "
          "    200"
          "KB\n"},
         notServed},
        // HX-5170K keeps no certificates; an address is refused before the printer
        // is asked.
        {{"/get_client_certificates"}, notServed, {117, ResultLine(117)}, {117, ResultLine(117)}},
        {{"/get_ca_certificates"}, notServed, {117, ResultLine(117)}, {117, ResultLine(117)}},
    };
    for (const QueryRow& row : rows) {
        SCOPED_TRACE(row.arguments[0]);
        const Answer& expected = For(row, GetParam());
        Expect(GetParam(), row.arguments, expected.exitStatus, expected.out);
    }
    // A query changes nothing in the printer: no raster command, no transfer.
    Settle();
    EXPECT_EQ(Commands("file_transfer"), 0u);
    EXPECT_EQ(Events("template_stored"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Channels, QueriesE2ETest,
                         ::testing::Values(Channel::Address, Channel::UsbQueue, Channel::LanQueue),
                         [](const ::testing::TestParamInfo<Channel>& info) { return ChannelName(info.param); });

class QueryDetailsE2ETest : public TargetE2ETest {};

TEST_F(QueryDetailsE2ETest, DeviceManagementStatusShowsEveryValue)
{
    // Direct mode on, time server "Sync failed" (3), mode 1 in the top 16 bits of the
    // flags, communication state -85.
    StartPrinter(R"({"printer":{"mdm_direct_mode":1,"mdm_server":"mdm.example.invalid","sntp_state":3,)"
                 R"("mdm_mode_flags":65536,"mdm_comm_state":-85}})");
    Expect(Channel::Address, {"/get_mdm_status"}, 0,
           "Direct Mode : ON\nServer : mdm.example.invalid\nSNTP : Sync failed\n"
           "State : Check connection(-85)\n\n");
    // Mode 3 is shown without the code; an unknown time-server state as "Not yet"; a
    // communication state outside 0 and -80 to -99 as -100 (not shown while running).
    ASSERT_TRUE(Printer().Set(R"({"printer":{"sntp_state":7,"mdm_mode_flags":196608,"mdm_comm_state":5}})"));
    Expect(Channel::Address, {"/get_mdm_status"}, 0,
           "Direct Mode : ON\nServer : mdm.example.invalid\nSNTP : Not yet\nState : Running\n\n");
    ASSERT_TRUE(Printer().Set(R"({"printer":{"mdm_mode_flags":0,"mdm_comm_state":5}})"));
    Expect(Channel::Address, {"/get_mdm_status"}, 0,
           "Direct Mode : ON\nServer : mdm.example.invalid\nSNTP : Not yet\nState : Non-activated(-100)\n\n");
}

TEST_F(QueryDetailsE2ETest, ThePrintersTextIsShownWithItsControlCharactersEscaped)
{
    // A server name and a font name that would retitle and clear the terminal and
    // forge a line of their own.
    StartPrinter(R"({"printer":{"mdm_direct_mode":1,"mdm_server":"mdm\u001b]0;owned\u0007\r\nSucceeded.",)"
                 R"("fonts":[{"index":2,"name":"F\u001b[2J\n\u007f","size":2048}]}})");
    ASSERT_EQ(RunZentag({"/enable_debug"}).exitStatus, 0);
    Expect(
        Channel::Address, {"/get_mdm_status"}, 0,
        "Direct Mode : ON\nServer : mdm\\x1b]0;owned\\x07\\r\\nSucceeded.\nSNTP : Synchronized\nState : Running\n\n");
    Expect(Channel::UsbQueue, {"/get_fonts"}, 0,
           "Index Font                 Size\n"
           "  2   F\\x1b[2J\\n\\x7f        2KB\n");
    // What the program read is recorded as it came.
    std::string recorded;
    for (const auto& entry : std::filesystem::directory_iterator(Root().DebugDir()))
        recorded += Root().ReadFile(entry.path().string());
    EXPECT_NE(recorded.find("mdm\x1b]0;owned\x07\r\nSucceeded."), std::string::npos);
    EXPECT_NE(recorded.find("F\x1b[2J\n\x7f"), std::string::npos);
}

TEST_F(QueryDetailsE2ETest, ReadBufferShowsWhatThePrinterSent)
{
    StartPrinter();
    // What the printer said waits in the device until a run reads it: the answer to
    // a question that an earlier run sent and never read, then nothing.
    const std::string ask = WriteData("status.bin", "\x1biS");
    Expect(Channel::UsbQueue, {"/send_bin:" + ask}, 0, "Transferring status.bin\nSucceeded.\n");
    ASSERT_TRUE(Printer().WaitForEvent(
        {harness::Simulator::Field("event", "reply_unread"), harness::Simulator::Field("name", "status")}));
    Expect(Channel::UsbQueue, {"/read_buffer"}, 0,
           "Read length: 32\nRead Content: 0x80, 0x20, 0x42, 0x37, 0x45, 0x30, 0x0, 0x1, 0x0, 0x0, 0x3e, 0xa, "
           "0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0\n");
    Expect(Channel::UsbQueue, {"/read_buffer"}, 0, "Read length: 0\nRead Content: \n");
    const std::string said = R"({"usb":{"waiting":"80204237453000010000"}})";
    ASSERT_TRUE(Printer().Set(said));
    Expect(Channel::UsbQueue, {"/read_buffer"}, 0,
           "Read length: 10\nRead Content: 0x80, 0x20, 0x42, 0x37, 0x45, 0x30, 0x0, 0x1, 0x0, 0x0\n");
    // The count bounds the read.
    ASSERT_TRUE(Printer().Set(said));
    Expect(Channel::UsbQueue, {"/read_buffer", "/read_byte_count:5"}, 0,
           "Read length: 5\nRead Content: 0x80, 0x20, 0x42, 0x37, 0x45\n");
}

TEST_F(QueryDetailsE2ETest, UnsupportedModelAndBusyPrinterAreRefused)
{
    StartPrinter();
    // Series '7' model 'C' does not count its pages.
    ASSERT_TRUE(Printer().Set(R"({"printer":{"model":"C"}})"));
    for (Channel channel : {Channel::Address, Channel::UsbQueue}) {
        SCOPED_TRACE(ChannelName(channel));
        Expect(channel, {"/get_totalpage"}, 117, ResultLine(117));
    }
    // A printer that is not idle (error word 0x0010) answers nothing: 0, and the
    // line says which state it is in.
    ASSERT_TRUE(Printer().Set(R"({"printer":{"model":"E","error_word":16}})"));
    for (Channel channel : {Channel::Address, Channel::UsbQueue, Channel::LanQueue}) {
        SCOPED_TRACE(ChannelName(channel));
        const harness::RunResult r = RunOn(channel, {"/get_devicename"});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.out, ResultLine(0));
        EXPECT_EQ(r.err,
                  "Zentag: the printer is not idle: printer state 0x3003 (the printer reports error word 0x0010)\n");
    }
}

class QueueNamesE2ETest : public TargetE2ETest {};

// A queue's name compares without case, as the spooler's do: typed in other letters
// it is the same queue on every channel, the USB library's included.
TEST_F(QueueNamesE2ETest, AQueueTypedInOtherLettersIsTheSameQueue)
{
    StartPrinter();
    for (const char* typed : {"label usb", "LABEL USB", "lAbEl UsB", "label lan"}) {
        SCOPED_TRACE(typed);
        const harness::RunResult r = RunZentag({"/printer:" + std::string(typed), "/get_devicename"});
        ASSERT_TRUE(r.exited) << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 0) << harness::Describe(r);
        std::string out = r.out;
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
        EXPECT_EQ(out, "Tarvell HX-5170K\n");
        EXPECT_EQ(r.err, "");
    }
}

} // namespace
} // namespace e2e
