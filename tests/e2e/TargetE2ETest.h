#pragma once
// The fixture of the end-to-end tests of the device commands: the built program
// against the printer simulator on the test's own loopback address, reached three
// ways: by address (raw TCP, SNMP, HTTPS), through a print queue on a USB port (the
// simulator's USB endpoint in the system image) and through a print queue on a
// standard TCP/IP port. The program's long waits run on a scaled clock, and the
// simulator's delays on the same one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Simulator.h"
#include "ZentagTest.h"

namespace e2e {

enum class Channel { Address, UsbQueue, LanQueue };

const char* ChannelName(Channel channel);

inline constexpr const char* kUsbQueue = "Label USB";
inline constexpr const char* kLanQueue = "Label LAN";
inline const std::string kWarning = "***** DON'T TURN OFF THE MACHINE OR CANCEL WHILE UPDATING *****\n";
// The simulator's default login for its HTTPS interface.
inline constexpr const char* kPrinterPassword = "zentag-demo";

class TargetE2ETest : public harness::ZentagTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator with these settings (applied again on every reset) and
    // trusts its certificate authority for HTTPS.
    void StartPrinter(const std::string& configJson = "");
    harness::Simulator& Printer() { return *sim_; }
    // The program asks HTTPS on port 443, which only root can serve.
    static bool HttpsAvailable();

    // "/ip:<address>" or "/printer:<queue>".
    std::string Target(Channel channel);
    // Runs the program with the target's argument first.
    harness::RunResult RunOn(Channel channel, const std::vector<std::string>& arguments);
    // Runs and expects a normal exit with this status and exactly this output.
    void Expect(Channel channel, const std::vector<std::string>& arguments, int exitStatus, const std::string& out);

    // Writes a file into the test root; its absolute path.
    std::string WriteData(const std::string& name, const std::string& bytes);

    // The simulator records what it handled a moment after the program has seen the
    // outcome. Settle waits until every connection it saw open is recorded closed, so
    // that what did not happen can be asserted too.
    void Settle();
    // Everything the printer received on raw TCP, once `connections` of them closed.
    std::string ReceivedOverTcp(size_t connections);
    // The number of templates of this title stored, once `expected` of them are (or
    // the wait gave up).
    size_t Stored(const std::string& title, size_t expected);

    // The events of the simulator of one kind ("command" events by name), as far as
    // they are recorded: Settle first.
    size_t Commands(const std::string& name) const;
    size_t Events(const std::string& event) const;

    // True when no process holds the USB port's lock of the queue's port.
    bool UsbPortLockFree();

    // The printer records every byte it will not take (an argument it does not
    // know, a batch it did not ask for) as a protocol error, and a test fails on
    // any unless it calls this because it makes them on purpose (also for the
    // printers it starts later).
    void AllowProtocolErrors();

private:
    void WriteMachineRegistry();

    std::string usbSocket_;
    std::unique_ptr<harness::Simulator> sim_;
    bool protocolErrorsAllowed_ = false;
};

// The result line of a code as the program prints it.
std::string ResultLine(int code);

} // namespace e2e
