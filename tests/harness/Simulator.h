#pragma once
// The printer simulator (tests/printer-sim/zentag_sim.py) as an end-to-end test sees
// it: started on the test's loopback address with a state folder, waited for until
// it is ready, scripted through its control socket, read through its record folder
// (tests/printer-sim/README.md has both formats), stopped when the object ends.
// A simulator that does not start, dies during the test or reports an internal error
// fails the test, and so does every command the printer refused (a protocol error)
// unless the test makes them on purpose; every wait here has a time limit.
#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace harness {

struct SimulatorOptions {
    std::string address;  // 127.0.0.N, e.g. LoopbackAddress::Text()
    std::string stateDir; // made when missing; certificates, records, stored files
    int tcpPort = 9100;   // 0: the transport is off
    int httpsPort = 443;
    int snmpPort = 161;
    std::vector<std::string> usbEndpoints; // socket paths to serve as USB endpoints (at most 107 bytes)
    std::string configJson;                // settings applied at start and on every reset, e.g.
                                           // R"({"printer":{"model":"F"},"https":{"auth":["NTLM"]}})"
    std::vector<std::string> extraEnv;     // "NAME=value" entries added to the simulator's environment
    std::string tlsSan;                    // subjectAltName of its certificate; empty: IP:<address>
    std::chrono::milliseconds startTimeout{20000};
};

class Simulator {
public:
    explicit Simulator(SimulatorOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // True when the simulator became ready and has not ended.
    bool Running();

    const std::string& Address() const { return options_.address; }
    const std::string& StateDir() const { return options_.stateDir; }
    const std::string& RecordDir() const { return recordDir_; }
    const std::string& CaFile() const { return caFile_; } // the CA to trust; empty without HTTPS
    const std::string& ControlSocket() const { return controlPath_; }
    const std::vector<std::string>& UsbEndpoints() const { return options_.usbEndpoints; }

    // One control request, a JSON object on one line (no newline), and its answer line;
    // "" (and a test failure) when the simulator cannot be reached in time.
    std::string Control(const std::string& requestJson,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    // {"op":"set"} with the members of settingsJson, e.g. R"({"printer":{"error_word":1}})".
    // False (and a test failure naming the simulator's reason) when it is refused.
    bool Set(const std::string& settingsJson);
    // Back to the printer as it started ({"op":"reset"}).
    bool Reset();

    // The recorded events, one JSON object per line, oldest first.
    std::vector<std::string> Events() const;
    // The events whose line contains every one of the texts (see Field()).
    std::vector<std::string> EventsWith(std::initializer_list<std::string_view> texts) const;
    // Waits until such an event has been recorded.
    bool WaitForEvent(std::initializer_list<std::string_view> texts,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
    // Waits until at least `count` such events have been recorded. The simulator
    // records an event when it has handled what caused it, which may be a moment
    // after the program saw the outcome: count events with this, not EventsWith().
    bool WaitForEvents(std::initializer_list<std::string_view> texts, std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
    // Waits until an event with all of `later` is recorded after the first one with
    // all of `earlier`: the bytes that caused it are in the record by then.
    bool WaitForEventAfter(std::initializer_list<std::string_view> earlier,
                           std::initializer_list<std::string_view> later,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
    // The member `"name":"value"` / `"name":number` as it appears in an event line.
    static std::string Field(std::string_view name, std::string_view value);
    static std::string Field(std::string_view name, long long value);

    // The connections of a transport ("tcp", "https", "usb") in the order they opened.
    std::vector<std::string> Connections(std::string_view transport) const;
    // The raw bytes received / sent on one connection ("tcp-0003").
    std::string Received(std::string_view connection) const;
    std::string Sent(std::string_view connection) const;
    // Everything a transport received, its connections one after another.
    std::string ReceivedAll(std::string_view transport) const;

    // Stops the simulator (SIGTERM; SIGKILL after 5 s) and reports to the test when it
    // had ended early, exited with a failure or recorded an internal error or a
    // protocol error. Idempotent.
    void Stop();

    // The test sends what a printer refuses on purpose: its protocol errors do not
    // fail it.
    void AllowProtocolErrors() { protocolErrorsAllowed_ = true; }

    // The simulator's standard error so far (for assertion messages).
    std::string ErrorOutput() const;

private:
    bool Start();
    void Abandon();
    bool Reaped();
    void Fail(const std::string& what) const;

    SimulatorOptions options_;
    std::string recordDir_;
    std::string caFile_;
    std::string controlPath_;
    std::string shortDir_; // a folder of our own under /tmp when the state folder's path is too long
    pid_t pid_ = -1;
    bool reaped_ = false;
    int waitStatus_ = 0;
    bool stopped_ = false;
    bool protocolErrorsAllowed_ = false;
};

} // namespace harness
