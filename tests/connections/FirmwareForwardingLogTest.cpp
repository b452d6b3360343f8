// What the firmware port and the status object of a queue write to the debug log.
// One test in a binary of its own: the log lies beside the test program, and no
// other test writes into it meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "InnerPort.h"
#include "QueueImage.h"
#include "connections/CPort_Firm.h"
#include "connections/CStatus_printer.h"
#include "common/DebugLog.h"

namespace {

class FirmwareForwardingLogTest : public QueueImageTest {
protected:
    // Empties the log before the action so that each case reads only the lines its own action
    // wrote. The path is the debug folder plus "/log.txt", the same file the finds below search.
    std::string LogOf(const std::function<void()>& action)
    {
        const std::string path = GetDebugFolder() + "/log.txt";
        // Opening with trunc and closing at once empties the file, creating it if it is absent,
        // and does not hold it open while the action writes.
        std::ofstream(path, std::ios::trunc).close();
        action();
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(FirmwareForwardingLogTest, FirmwarePortAndForwardingStatusLogWhatTheyDo)
{
    // Debug logging must be on before any case runs. SetDebugMode returning 1 and IsDebugEnabled
    // both confirm it; without it every expected line would be missing.
    ASSERT_EQ(SetDebugMode("Enable"), 1);
    ASSERT_TRUE(IsDebugEnabled());
    AddTcpPort("IP_printer", "127.0.0.9");
    AddQueue("OnUsb", "USB001");
    AddQueue("OnTcp", "IP_printer");
    AddQueue("OnLpt", "LPT1:");

    Journal journal;
    CPort_Firm::PortMakers ports;
    // The makers hand back inner fake ports that record into the journal, so no real device is
    // touched. The port name passed in is ignored.
    ports.usb = [&](const std::string&) -> std::unique_ptr<IPort> { return InnerPort("usb", &journal); };
    ports.lan = [&](const std::string&) -> std::unique_ptr<IPort> { return InnerPort("lan", &journal); };
    // A status maker that returns a null pointer drives the "Failed to init class" case.
    CStatus_printer::StatusMakers none;
    none.usb = [](const std::string&) { return std::unique_ptr<IStatus>(); };

    // Each case holds a label, the action, the lines that must appear in its log, and text that
    // must not appear.
    const struct {
        const char* what;
        std::function<void()> action;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    } cases[] = {
        {"firmware port on USB",
         [&] {
             CPort_Firm firm("OnUsb", ports);
             firm.Open(0);
             uint32_t n;
             firm.Write("a", 1, &n);
             firm.Close();
         },
         {"CPort_Firm::Open Called.\n", "Create CPort_Usb - OnUsb\n", "OpenPort.\n", "CPort_Firm::Write Called.\n",
          "CPort_Firm::Close Called.\n"},
         {"*ERR"}},
        {"firmware port on TCP/IP",
         [&] {
             CPort_Firm firm("OnTcp", ports);
             firm.Open(0);
         },
         {"Create CPort_Lan9100 - 127.0.0.9\n", "OpenPort.\n"},
         {"*ERR"}},
        {"firmware port on LPT1:",
         [&] {
             // LPT1: gets no inner port. Open logs the failure and no OpenPort line, yet Read and
             // SendFile still log that they were called.
             CPort_Firm firm("OnLpt", ports);
             firm.Open(0);
             char b[2];
             uint32_t n;
             firm.Read(b, 2, &n);
             firm.SendFile("h", 1, "d", 1, &n);
         },
         {"*ERR: Filed to create a firmware port.\n", "CPort_Firm::Read Called.\n", "CPort_Firm::SendFile Called.\n"},
         {"OpenPort."}},
        {"status of a queue that does not exist",
         [&] { CStatus_printer::ForQueue("Nowhere")->IsSnmpLibReady(); },
         {"Cannot get printer port for Nowhere.\n", "*ERR - Printer not available.\n"},
         {}},
        {"status of a queue on LPT1:",
         [&] { CStatus_printer::ForQueue("OnLpt"); },
         {"*ERR - Unsupported port LPT1:.\n"},
         {"Failed to init"}},
        {"status object that could not be made",
         [&] { CStatus_printer::ForQueue("OnUsb", none); },
         {"*ERR - Failed to init class for port USB001.\n"},
         {}},
        {"missing pointer",
         [&] { CStatus_printer::ForQueue("OnUsb")->QueryStatus(nullptr); },
         {"*ERR: Invalid arguments.\n"},
         {}},
        {"certificate arguments are refused silently",
         [&] {
             // Certificate calls with an empty name or a null pointer must leave neither an
             // "Invalid arguments" line nor a "not available" line.
             const auto status = CStatus_printer::ForQueue("OnLpt");
             status->RemoveCaCertificate("");
             status->QueryCaCertificateStatus(nullptr);
         },
         {},
         {"Invalid arguments", "not available"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = LogOf(c.action);
        // A find that returns npos means the line is missing. The message prints the whole log so
        // the failure shows what was written instead.
        for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        for (const std::string& text : c.absent) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    }
    // Turns the debug switch off again after all cases.
    SetDebugMode("Disable");
}

} // namespace
