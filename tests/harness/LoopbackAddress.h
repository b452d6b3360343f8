#pragma once
// A loopback address 127.0.0.N of the test's own: N is taken by an exclusive lock on
// a lock file shared by every test process of the machine, held for the object's
// life, so that tests running in parallel never share an address.
#include <string>

namespace harness {

class LoopbackAddress {
public:
    LoopbackAddress(); // throws std::runtime_error when every address is taken
    ~LoopbackAddress();
    LoopbackAddress(const LoopbackAddress&) = delete;
    LoopbackAddress& operator=(const LoopbackAddress&) = delete;

    const std::string& Text() const { return text_; } // "127.0.0.N"
    int HostNumber() const { return number_; }        // N, 2..254

private:
    int lockFd_ = -1;
    int number_ = 0;
    std::string text_;
};

// The folder of the lock files (ZENTAG_LOOPBACK_LOCK_DIR, else
// /tmp/zentag-loopback-locks), shared by every user.
std::string LoopbackLockDir();

} // namespace harness
