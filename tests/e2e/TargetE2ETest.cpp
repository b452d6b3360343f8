/*
 * Shared fixture for end-to-end tests that run the program against the printer simulator. SetUp
 * sets the time scale, chooses the USB socket path and writes a machine registry that maps a USB
 * queue and a LAN queue to the simulator's USB endpoint and loopback address. Tests call
 * StartPrinter to launch the simulator, which also writes the user registry naming its CA file.
 * RunOn and Expect put the channel's target argument in front and run the program; Stored,
 * Commands, Events, ReceivedOverTcp and Settle read the simulator's event record afterwards, and
 * ResultLine builds the result line the program prints for a code.
 */
#include "TargetE2ETest.h"

#include <unistd.h>

#include <cstdio>

#include "TestRoot.h"
#include "TimeScale.h"
#include "UsbPortLock.h"
#include "platform/files/NamedMutex.h"

namespace e2e {

namespace {

// Without root the simulator cannot take the privileged ports: its SNMP agent then
// listens here (the system image tells the SNMP library so) and HTTPS stays off.
constexpr int kUserSnmpPort = 16100;

// Root decides both the SNMP port and whether HTTPS runs; HttpsAvailable reports the same test.
bool Privileged() { return ::geteuid() == 0; }

// The texts of the result codes these tests meet.
struct CodeText {
    int code;
    const char* text;
};
// Only codes listed here can be turned into a line; ResultLine reports any other code as a test
// failure.
const CodeText kTexts[] = {
    {0, "Internal system error."},
    {106, "The file extension is not supported by this command."},
    {107, "The interface is not supported by this command."},
    {108, "Cannot find the specified file."},
    {109, "Cannot open the specified file."},
    {110, "File header is invalid, please check the file."},
    {111, "The file does not match the printer's series and model."},
    {112, "The file does not match the printer's country code."},
    {117, "The printer model is not supported by this command."},
    {200, "Cannot open a port, please check usb connection."},
    {300, "Cannot get printer information, please check whether printer screen is home."},
    {301, "Send file/command is failed."},
    {302, "Send file/command is failed. Please try to use /usb_timeout command."},
    {303, "Send file/command is failed. Please try to use /mib_try_count command."},
    {304, "Send file/command is succeeded but verify is failed."},
    {305, "Send file/command is succeeded but verify is failed. Please try to use /usb_timeout command."},
    {306, "Send file/command is succeeded but verify is failed. Please try to use /mib_try_count command."},
    {308, "Enter the printer's login password to continue."},
};

} // namespace

const char* ChannelName(Channel channel)
{
    switch (channel) {
    case Channel::Address:
        return "Address";
    case Channel::UsbQueue:
        return "UsbQueue";
    case Channel::LanQueue:
        return "LanQueue";
    }
    // Reached only for a value outside the three enumerators, since the switch has no default.
    return "?";
}

std::string ResultLine(int code)
{
    for (const CodeText& t : kTexts) {
        if (t.code == code) {
            char number[8];
            // %04d pads to four digits, so 107 gives "0107\t" and ResultLine(107) is "0107\tThe
            // interface is not supported by this command.\n"; eight chars hold the digits, the tab
            // and the terminator.
            std::snprintf(number, sizeof number, "%04d\t", code);
            return number + std::string(t.text) + "\n";
        }
    }
    ADD_FAILURE() << "no text for " << code << " in the test's table";
    // The empty line lets the caller's comparison still run and fail visibly.
    return {};
}

void TargetE2ETest::SetUp()
{
    // The base fixture is set up before anything here uses Root().
    harness::ZentagTest::SetUp();
    // Program runs take this from Root's environment, and StartPrinter hands the same value to the
    // simulator, so both run on one time scale.
    Root().SetEnv("ZENTAG_TIME_SCALE", harness::kEndToEndTimeScaleText);
    // Set before WriteMachineRegistry writes it as the device's value; StartPrinter gives the same
    // path to the simulator as its USB endpoint.
    usbSocket_ = Root().PathOf("usb.sock");
    WriteMachineRegistry();
}

void TargetE2ETest::TearDown()
{
    // The simulator is released before the base fixture tears down.
    sim_.reset();
    harness::ZentagTest::TearDown();
}

void TargetE2ETest::WriteMachineRegistry()
{
    const std::string address = Loopback().Text();
    const std::string printers = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
    // The device interface path appears twice: as SymbolicName under the device's Enum key and as
    // the value name under Zentag\Devices that maps it to usbSocket_.
    const std::string device = "usb#vid_0000&pid_2000#000000009#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    // The header line ends in CR LF; every later line ends in LF.
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    // A queue on USB001 whose device (vendor 0000, the USB library's placeholder) is
    // the simulator's endpoint.
    text += printers + kUsbQueue + "]\n\"Port\"=\"USB001\"\n\"Printer Driver\"=\"Tarvell HX-5170K\"\n\n";
    // The DeviceInstanceId ends in the ParentIdPrefix written under the Enum key below, which ties
    // the queue to that USB device entry.
    text += printers + kUsbQueue +
            "\\PnPData]\n\"DeviceInstanceId\"=\"USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001\"\n\n";
    text +=
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009]\n"
        "\"ParentIdPrefix\"=\"7&2a1b3c4d&0\"\n\n";
    text +=
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000\\000000009\\Device "
        "Parameters]\n\"SymbolicName\"=\"\\\\??\\\\" +
        device + "\"\n\n";
    text +=
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n\"\\\\\\\\?\\\\" + device + "\"=\"" + usbSocket_ + "\"\n\n";
    // A queue on a standard TCP/IP port of the simulator's address.
    text += printers + kLanQueue + "]\n\"Port\"=\"IP_" + address + "\"\n\"Printer Driver\"=\"Tarvell HX-5170K\"\n\n";
    // The key name IP_<address> matches the Port value of the LAN queue above, and IPAddress gives
    // the loopback address.
    text +=
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_" +
        address + "]\n\"IPAddress\"=\"" + address + "\"\n\"HostName\"=\"\"\n\n";
    // Room for a loaded test machine: half a real second per SNMP request.
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TvlSNMP]\n\"TimeoutMs\"=dword:00001388\n";
    if (!Privileged()) {
        char port[32];
        // The dword is written as eight hex digits: 16100 becomes 00003ee4, added to the TvlSNMP
        // key only when not root.
        std::snprintf(port, sizeof port, "\"Port\"=dword:%08x\n", kUserSnmpPort);
        text += port;
    }
    text += "\n";
    // Written once per test in SetUp; StartPrinter writes HKCU.reg separately.
    Root().WriteFile(Root().SystemDir() + "/HKLM.reg", text);
}

void TargetE2ETest::AllowProtocolErrors()
{
    // The flag is kept so that a simulator started later by StartPrinter is told as well.
    protocolErrorsAllowed_ = true;
    if (sim_) sim_->AllowProtocolErrors();
}

void TargetE2ETest::StartPrinter(const std::string& configJson)
{
    sim_.reset(); // a test may start a differently set printer
    harness::SimulatorOptions options;
    options.address = Loopback().Text();
    options.stateDir = Root().PathOf("sim");
    // The socket path is the single USB endpoint, the one the registry maps the device to.
    options.usbEndpoints = {usbSocket_};
    if (!Privileged()) {
        options.snmpPort = kUserSnmpPort;
        options.httpsPort = 0;
    }
    options.configJson = configJson;
    // Dereferenced without a check: SetUp has set the variable before any StartPrinter.
    options.extraEnv = {"ZENTAG_TIME_SCALE=" + *Root().GetEnv("ZENTAG_TIME_SCALE")};
    sim_ = std::make_unique<harness::Simulator>(options);
    if (protocolErrorsAllowed_) sim_->AllowProtocolErrors();
    // A failed ASSERT only returns from StartPrinter; the calling test goes on.
    ASSERT_TRUE(sim_->Running()) << sim_->ErrorOutput();
    // Rewritten on each start so the user registry names this simulator's CA file, replacing any
    // earlier HKCU.reg.
    Root().WriteFile(Root().SystemDir() + "/HKCU.reg",
                     "Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Tarvell Industries, Ltd.\\Zentag Configuration Command Line "
                     "Tool]\n\"HttpsCaFile\"=\"" +
                         sim_->CaFile() + "\"\n\n");
}

bool TargetE2ETest::HttpsAvailable() { return Privileged(); }

std::string TargetE2ETest::Target(Channel channel)
{
    switch (channel) {
    case Channel::Address:
        return "/ip:" + Loopback().Text();
    case Channel::UsbQueue:
        return std::string("/printer:") + kUsbQueue;
    case Channel::LanQueue:
        return std::string("/printer:") + kLanQueue;
    }
    // Reached only for a value outside the enumerators; the run then gets an empty first argument.
    return {};
}

harness::RunResult TargetE2ETest::RunOn(Channel channel, const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{Target(channel)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    harness::ZentagRunOptions options;
    // Runs get two minutes here, unlike the harness default used by direct RunZentag calls.
    options.timeout = std::chrono::milliseconds(120000);
    return RunZentag(all, options);
}

void TargetE2ETest::Expect(Channel channel, const std::vector<std::string>& arguments, int exitStatus,
                           const std::string& out)
{
    const harness::RunResult r = RunOn(channel, arguments);
    // If the run did not exit, the test stops here before its status and output are compared.
    ASSERT_TRUE(r.exited) << harness::Describe(r);
    EXPECT_EQ(r.exitStatus, exitStatus) << harness::Describe(r);
    EXPECT_EQ(r.out, out);
    // Expect also requires an empty error stream, so a warning on stderr fails the test.
    EXPECT_EQ(r.err, "");
}

std::string TargetE2ETest::WriteData(const std::string& name, const std::string& bytes)
{
    // All input files go under data/ in the test root; the full path is returned for the command
    // line.
    const std::string path = Root().PathOf("data/" + name);
    Root().WriteFile(path, bytes);
    return path;
}

void TargetE2ETest::Settle()
{
    for (const char* transport : {"tcp", "https", "usb"}) {
        // The count is taken now: connections opened later are not waited for. With three tcp
        // connections opened, it waits for three tcp close events.
        const size_t opened = sim_->Connections(transport).size();
        EXPECT_TRUE(sim_->WaitForEvents(
            {harness::Simulator::Field("transport", transport), harness::Simulator::Field("event", "close")}, opened))
            << transport;
    }
}

std::string TargetE2ETest::ReceivedOverTcp(size_t connections)
{
    // With 0 this waits for nothing beyond what Settle waits for; the return is every byte
    // received over raw TCP, across all connections.
    EXPECT_TRUE(sim_->WaitForEvents(
        {harness::Simulator::Field("transport", "tcp"), harness::Simulator::Field("event", "close")}, connections))
        << "raw TCP connections closed: " << connections;
    Settle();
    return sim_->ReceivedAll("tcp");
}

size_t TargetE2ETest::Stored(const std::string& title, size_t expected)
{
    const std::string event = harness::Simulator::Field("event", "template_stored");
    const std::string named = harness::Simulator::Field("title", title);
    // With expected 0 there is no wait, so the count reflects only what arrived before the
    // connections closed; the wait's result is ignored and the caller compares the count.
    if (expected > 0) sim_->WaitForEvents({event, named}, expected);
    Settle();
    return sim_->EventsWith({event, named}).size();
}

size_t TargetE2ETest::Commands(const std::string& name) const
{
    // Counts without waiting or settling, so callers use it after something that has already
    // settled.
    return sim_->EventsWith({harness::Simulator::Field("event", "command"), harness::Simulator::Field("name", name)})
        .size();
}

size_t TargetE2ETest::Events(const std::string& event) const
{
    return sim_->EventsWith({harness::Simulator::Field("event", event)}).size();
}

bool TargetE2ETest::UsbPortLockFree()
{
    // The test root's environment applies while the mutex is opened, so it is looked up under the
    // same name a program run would use.
    harness::ScopedProcessEnvironment env(Root().Environment());
    auto mutex = platform::NamedMutex::Open(testsupport::UsbPortMutexName(testsupport::kTestUsbDevicePath));
    // A mutex that cannot be opened counts as not free.
    if (!mutex) return false;
    // Wait(0) does not block; an abandoned mutex, left by a holder that ended without releasing
    // it, counts as free.
    const platform::MutexWaitResult r = mutex->Wait(0);
    return r == platform::MutexWaitResult::Acquired || r == platform::MutexWaitResult::Abandoned;
}

} // namespace e2e
