/*
 * Emulates a printer on a pseudo-terminal: the constructor sets up the master, keeps a slave open
 * and starts Serve on a thread. Serve reads within the option limits, records bytes under mutex_,
 * counts status requests as they stream past and replies from outside the lock. Unplug only raises
 * a flag, and the serving thread closes the master itself.
 */
#include "PtyPrinter.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace testsupport {

namespace {

constexpr uint8_t kStatusRequest[] = {0x1B, 0x69, 0x53}; // ESC i S

// The master is non-blocking, so a full buffer makes write fail; it then waits up to 20 ms for
// room and retries until every byte is out or five seconds pass, returning whether all went.
bool WriteWhole(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < bytes.size() && std::chrono::steady_clock::now() < until) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            struct pollfd p {
                fd, POLLOUT, 0
            };
            ::poll(&p, 1, 20);
        }
    }
    return done == bytes.size();
}

} // namespace

PtyPrinter::PtyPrinter(PtyPrinterOptions options) : options_(std::move(options))
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128] = {};
    // Any failure here leaves node_ empty, so Ready() is false and no thread is started.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        CloseMaster();
        return;
    }
    // Raw bytes both ways, as on a printer's node: no echo, no line editing, no
    // translation of line ends, no flow control.
    struct termios mode {};
    if (::tcgetattr(master_, &mode) != 0) {
        CloseMaster();
        return;
    }
    ::cfmakeraw(&mode);
    if (::tcsetattr(master_, TCSANOW, &mode) != 0) {
        CloseMaster();
        return;
    }
    keptSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (keptSlave_ < 0) {
        CloseMaster();
        return;
    }
    node_ = name;
    thread_ = std::thread([this] { Serve(); });
}

PtyPrinter::~PtyPrinter()
{
    stop_ = true;
    // Joined before closing, so the thread never polls or reads a closed descriptor; the second
    // CloseMaster after an unplug does nothing, as both descriptors are then -1.
    if (thread_.joinable()) thread_.join();
    CloseMaster();
}

void PtyPrinter::CloseMaster()
{
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    if (keptSlave_ >= 0) ::close(keptSlave_);
    keptSlave_ = -1;
}

void PtyPrinter::Unplug() { unplugged_ = true; }

std::vector<uint8_t> PtyPrinter::Received()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

uint64_t PtyPrinter::ReceivedCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
}

size_t PtyPrinter::StatusRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return statusRequests_;
}

void PtyPrinter::Serve()
{
    size_t matched = 0; // bytes of a status request seen so far
    uint8_t chunk[4096];
    while (!stop_) {
        if (unplugged_) {
            // The cable is pulled: the master goes, and with it the node.
            CloseMaster();
            return;
        }
        uint64_t count = ReceivedCount();
        if (count >= options_.unplugAfter) {
            unplugged_ = true;
            continue;
        }
        // Not reading lets the pty's buffer fill, so the host's writes stall.
        if (count >= options_.stopReadingAfter) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        struct pollfd p {
            master_, POLLIN, 0
        };
        if (::poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) continue;
        // count is below both limits here, so room is positive: with stopReadingAfter 100 and
        // count 90, at most 10 bytes are read and the limit is met exactly.
        const uint64_t room = std::min(options_.unplugAfter, options_.stopReadingAfter) - count;
        const ssize_t n = ::read(master_, chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, room)));
        if (n <= 0) continue;
        bool answer = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (ssize_t i = 0; i < n; ++i) {
                received_.push_back(chunk[i]);
                // A byte that breaks the match restarts it at 1 when it is itself ESC, so ESC ESC
                // i S still counts as one request.
                matched = chunk[i] == kStatusRequest[matched] ? matched + 1 : (chunk[i] == kStatusRequest[0] ? 1 : 0);
                if (matched == sizeof kStatusRequest) {
                    matched = 0;
                    ++statusRequests_;
                    answer = !options_.silent;
                }
            }
        }
        // Written after the lock is released, so Received and the counters are not held up for the
        // up to five seconds WriteWhole may wait.
        if (answer) WriteWhole(master_, options_.status);
    }
}

} // namespace testsupport
