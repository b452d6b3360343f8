#pragma once
// A USB printer on a real character device for tests: the slave of a pty is the
// device node the program opens, and a thread of the test serves the master. It
// answers each status request (ESC i S) with its status block and takes every other
// byte as data. It can be unplugged (the master closes: the node hangs up as one
// whose device went away, and then vanishes), be unplugged by itself after a number
// of bytes, stop reading (the node's buffer fills, a printer that stopped taking
// data) or never answer. Every wait has a time limit, so a test never hangs on it.
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct PtyPrinterOptions {
    std::vector<uint8_t> status;                                 // the reply to ESC i S
    uint64_t unplugAfter = std::numeric_limits<uint64_t>::max(); // bytes from the host
    uint64_t stopReadingAfter = std::numeric_limits<uint64_t>::max();
    bool silent = false; // never answers
};

class PtyPrinter {
public:
    explicit PtyPrinter(PtyPrinterOptions options);
    ~PtyPrinter();
    PtyPrinter(const PtyPrinter&) = delete;
    PtyPrinter& operator=(const PtyPrinter&) = delete;

    bool Ready() const { return !node_.empty(); }
    // The device node: the pty's slave.
    const std::string& Node() const { return node_; }

    // Every byte the host sent, status requests included.
    std::vector<uint8_t> Received();
    uint64_t ReceivedCount();
    size_t StatusRequests();
    bool Unplugged() const { return unplugged_; }

    void Unplug();

private:
    void Serve();
    void CloseMaster();

    PtyPrinterOptions options_;
    std::string node_;
    int master_ = -1;
    int keptSlave_ = -1; // keeps the master readable while the program is not there
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> unplugged_{false};
    std::mutex mutex_;
    std::vector<uint8_t> received_;
    size_t statusRequests_ = 0;
};

} // namespace testsupport
