/*
 * Gives every handle of the process on one device node or AF_UNIX seqpacket socket a single shared
 * descriptor. Open resolves the device path to its endpoint, keys it by device number (nodes) or
 * by file (sockets), and looks it up in a process-wide table under one lock, reusing a live,
 * unbroken Shared or connecting a new one. Read and Write take that Shared's read or write lock,
 * turn the program-time limit into a real deadline, and retry nonblocking calls around poll until
 * data moves, time runs out or the descriptor fails. A routine that sees the device gone sets the
 * broken flag; every later request on that Shared then reports Gone, and the next Open connects
 * afresh. Socket entries also hold a strong reference, so the connection outlives its handles
 * until it hangs up or CloseIdleDeviceEndpoints drops it.
 */
#include "platform/devices/DeviceFile.h"

#include "platform/process/Clock.h"
#include "platform/devices/Devices.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The USB printer class driver's requests ('P', numbers 2, 3 and 7).
constexpr unsigned long kPrinterGetProtocols = _IOC(_IOC_READ, 'P', 2, 2 * sizeof(int));
// Size 0: the protocol travels as the ioctl argument's value, not through a pointer (see
// SetProtocol).
constexpr unsigned long kPrinterSetProtocol = _IOC(_IOC_WRITE, 'P', 3, 0);
constexpr unsigned long kPrinterSoftReset = _IOC(_IOC_NONE, 'P', 7, 0);

// A message larger than this is not a USB transfer of any printer we serve.
constexpr ssize_t kMaxMessage = 16 * 1024 * 1024;

// The packet transfer asks for the protocol before every packet: a long transfer
// to a socket would otherwise grow the record by one entry per 512 bytes.
constexpr size_t kKeptControlRecords = 64;

enum class Kind { Node, Socket };

// Monotonic, so changes to the wall clock never move a deadline; 2 s and 500000000 ns give 2500.
int64_t RealNowMs()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A real-time deadline for a wait given in program time.
class Deadline {
public:
    // The limit is converted once, here, so every retry within one request shares one end.
    explicit Deadline(uint32_t programMs) : end_(RealNowMs() + RealWaitMs(programMs)) {}
    int Left() const
    {
        int64_t left = end_ - RealNowMs();
        // Clamped to 0 because a negative poll timeout would wait without end.
        return left > 0 ? static_cast<int>(left) : 0;
    }

private:
    int64_t end_;
};

// Polls fd for events until the deadline: the returned events, 0 when it ran out,
// -1 on an error of poll itself.
int PollUntil(int fd, short events, const Deadline& deadline)
{
    for (;;) {
        struct pollfd p {
            fd, events, 0
        };
        // After EINTR the loop polls again with only the time that is left, not the full limit.
        int r = ::poll(&p, 1, deadline.Left());
        // revents may hold only POLLERR, POLLHUP or POLLNVAL without the asked event; callers
        // check which bits came.
        if (r > 0) return p.revents;
        if (r == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

// A device node is the device it names (two nodes of one device are one device);
// a socket is its file.
struct Identity {
    // 0 for a node (keyed by st_rdev, ino 0), 1 for a socket (keyed by st_dev and st_ino), so the
    // two kinds never collide.
    int kind;
    dev_t dev;
    ino_t ino;
    bool operator<(const Identity& o) const
    {
        if (kind != o.kind) return kind < o.kind;
        return dev != o.dev ? dev < o.dev : ino < o.ino;
    }
};

} // namespace

// One per connected endpoint, owned by every DeviceFile on it and, for sockets, by the table; the
// destructor closes the descriptor when the last owner lets go, including after a failed Connect.
struct DeviceFile::Shared {
    Kind kind = Kind::Node;
    std::string endpoint;
    int fd = -1;
    // Atomic because readers and writers set it under different locks, and HungUp reads it before
    // taking any.
    std::atomic<bool> broken{false};
    // Serializes reads and guards pending and pendingPos; writes use writeLock, so one read and
    // one write can run at once.
    std::mutex readLock;
    std::mutex writeLock;
    // Filled only when a message is larger than the read that received it; pendingPos is the next
    // unread byte, and both return to empty and 0 once drained.
    std::vector<uint8_t> pending; // the rest of a socket message
    size_t pendingPos = 0;

    ~Shared()
    {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

struct TableEntry {
    // A weak reference, so a device node closes with its last handle.
    std::weak_ptr<DeviceFile::Shared> open;
    std::shared_ptr<DeviceFile::Shared> kept; // sockets only
};

struct EndpointTable {
    std::mutex lock;
    std::map<Identity, TableEntry> entries;
    std::deque<DeviceControlRecord> records; // the newest kKeptControlRecords
};

// At namespace scope so it is made when the library loads and outlives every
// object made later that may still close handles at exit.
EndpointTable g_table;

// A kept connection whose printer has gone: nothing left to read and the peer has
// hung up (a closed peer reads as end of file).
bool HungUp(DeviceFile::Shared& s)
{
    // Called by Open while it holds the table lock, and takes readLock inside it.
    if (s.broken) return true;
    std::lock_guard<std::mutex> guard(s.readLock);
    // Unread bytes of the printer's last message keep the connection, so they are not lost.
    if (s.pendingPos < s.pending.size()) return false;
    struct pollfd p {
        s.fd, POLLIN, 0
    };
    if (::poll(&p, 1, 0) <= 0) return false;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0) return true;
    // POLLHUP can arrive with data still queued: the one-byte peek returns 0 at end of file or
    // below 0 on error, and the entry is kept while data remains.
    if ((p.revents & POLLHUP) == 0) return false;
    char byte;
    return ::recv(s.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// Descriptors are nonblocking so no call can outlast its deadline; on failure it returns null with
// errno set for Open to report.
std::shared_ptr<DeviceFile::Shared> Connect(const std::string& endpoint, Kind kind)
{
    auto shared = std::make_shared<DeviceFile::Shared>();
    shared->kind = kind;
    shared->endpoint = endpoint;
    if (kind == Kind::Node) {
        shared->fd = ::open(endpoint.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (shared->fd < 0) return nullptr;
        return shared;
    }
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The zeroed addr supplies the terminating zero, so the path must be at least one byte shorter
    // than sun_path.
    if (endpoint.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(addr.sun_path, endpoint.data(), endpoint.size());
    shared->fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (shared->fd < 0) return nullptr;
    int r;
    do {
        r = ::connect(shared->fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return nullptr;
    return shared;
}

// Once 64 records are kept the oldest is dropped, so the deque holds the newest.
void Record(const DeviceFile::Shared& s, DeviceControl control, uint32_t value)
{
    std::lock_guard<std::mutex> guard(g_table.lock);
    if (g_table.records.size() == kKeptControlRecords) g_table.records.pop_front();
    g_table.records.push_back({s.endpoint, control, value});
}

IoResult GoneWith(DeviceFile::Shared& s, int error, uint32_t transferred = 0)
{
    // Sets broken so later requests on this Shared report Gone at once; transferred keeps the
    // bytes moved before.
    s.broken = true;
    return {IoStatus::Gone, transferred, error};
}

// What a request of a node that the system refused says: gone, or another failure.
IoResult NodeFailure(DeviceFile::Shared& s, int error, uint32_t transferred)
{
    if (IsDeviceGoneError(error)) return GoneWith(s, error, transferred);
    return {IoStatus::Failed, transferred, error};
}

// A node that reads end of file: a hung-up terminal has gone; anything else
// (/dev/null, an empty packet) only has nothing to say now.
bool NodeHungUp(int fd)
{
    struct pollfd p {
        fd, POLLIN, 0
    };
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Reads before it polls, so data already buffered comes back without waiting.
IoResult ReadNode(DeviceFile::Shared& s, uint8_t* buffer, uint32_t size, const Deadline& deadline)
{
    if (s.broken) return {IoStatus::Gone, 0, ENODEV};
    bool hungUp = false;
    for (;;) {
        ssize_t n = ::read(s.fd, buffer, size);
        if (n > 0) return {IoStatus::Completed, static_cast<uint32_t>(n)};
        if (n == 0) {
            if (NodeHungUp(s.fd)) return GoneWith(s, ENODEV);
            return {IoStatus::Completed, 0};
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return NodeFailure(s, errno, 0);
        // Poll reported an error or hang-up, yet the read still found nothing: the node is treated
        // as gone.
        if (hungUp) return GoneWith(s, ENODEV);
        int ev = PollUntil(s.fd, POLLIN, deadline);
        if (ev == 0) return {IoStatus::TimedOut, 0};
        // errno here is the one poll set.
        if (ev < 0) return {IoStatus::Failed, 0, errno};
        // An error or hang-up shows in the next read, with the system's reason.
        hungUp = (ev & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
}

// A connection that failed is not used again: gone when the peer went away.
IoResult SocketFailure(DeviceFile::Shared& s, int error)
{
    s.broken = true;
    return {IsDeviceGoneError(error) ? IoStatus::Gone : IoStatus::Failed, 0, error};
}

// Example: a 1000-byte message read with size 512 gives 512 and leaves pendingPos at 512; the next
// read gives 488 and clears the buffer.
IoResult TakePending(DeviceFile::Shared& s, uint8_t* buffer, uint32_t size)
{
    size_t n = std::min<size_t>(size, s.pending.size() - s.pendingPos);
    std::memcpy(buffer, s.pending.data() + s.pendingPos, n);
    s.pendingPos += n;
    if (s.pendingPos == s.pending.size()) {
        s.pending.clear();
        s.pendingPos = 0;
    }
    return {IoStatus::Completed, static_cast<uint32_t>(n)};
}

IoResult ReadSocket(DeviceFile::Shared& s, uint8_t* buffer, uint32_t size, const Deadline& deadline)
{
    // Pending bytes are served before the broken check, so what arrived before a hang-up still
    // reaches a reader.
    if (s.pendingPos < s.pending.size()) return TakePending(s, buffer, size);
    if (s.broken) return {IoStatus::Gone, 0, ENODEV};
    for (;;) {
        int ev = PollUntil(s.fd, POLLIN, deadline);
        if (ev == 0) return {IoStatus::TimedOut, 0};
        if (ev < 0) return SocketFailure(s, errno);
        // Poll woke without POLLIN, so only an error, hang-up or invalid descriptor was reported.
        if ((ev & POLLIN) == 0) return GoneWith(s, ENODEV);
        // MSG_TRUNC with a null buffer returns the next message's full length without consuming
        // it.
        ssize_t len = ::recv(s.fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (len < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return SocketFailure(s, errno);
        }
        if (len == 0) {
            // An empty message, or the end of the connection.
            if ((ev & POLLHUP) != 0) return GoneWith(s, ENODEV);
            char none;
            // Consumes the empty message so that the next read sees the one after it.
            ssize_t r = ::recv(s.fd, &none, 0, MSG_DONTWAIT);
            (void)r;
            return {IoStatus::Completed, 0};
        }
        if (len > kMaxMessage) {
            s.broken = true;
            // Failed with error 0: the message is left unread and the connection is not used
            // again.
            return {IoStatus::Failed, 0};
        }
        if (static_cast<size_t>(len) <= size) {
            ssize_t n = ::recv(s.fd, buffer, static_cast<size_t>(len), MSG_DONTWAIT);
            if (n < 0) return SocketFailure(s, errno);
            return {IoStatus::Completed, static_cast<uint32_t>(n)};
        }
        // A seqpacket receive shorter than the message discards the rest, so the whole message is
        // received here. Example: 3000 bytes with size 1024 returns 1024 and keeps 1976.
        s.pending.resize(static_cast<size_t>(len));
        ssize_t n = ::recv(s.fd, s.pending.data(), s.pending.size(), MSG_DONTWAIT);
        if (n < 0) {
            s.pending.clear();
            return SocketFailure(s, errno);
        }
        s.pending.resize(static_cast<size_t>(n));
        s.pendingPos = 0;
        return TakePending(s, buffer, size);
    }
}

// Loops until every byte is written; a timeout or failure reports the bytes written so far.
IoResult WriteNode(DeviceFile::Shared& s, const uint8_t* data, uint32_t size, const Deadline& deadline)
{
    if (s.broken) return {IoStatus::Gone, 0, ENODEV};
    uint32_t done = 0;
    while (done < size) {
        ssize_t n = ::write(s.fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return NodeFailure(s, errno, done);
        int ev = PollUntil(s.fd, POLLOUT, deadline);
        if (ev == 0) return {IoStatus::TimedOut, done};
        if (ev < 0) return {IoStatus::Failed, done, errno};
        // Gone only when poll reports a fault without POLLOUT; otherwise the next write gets the
        // system's reason.
        if ((ev & POLLOUT) == 0 && (ev & (POLLERR | POLLNVAL | POLLHUP)) != 0) return GoneWith(s, ENODEV, done);
    }
    return {IoStatus::Completed, done};
}

IoResult WriteSocket(DeviceFile::Shared& s, const uint8_t* data, uint32_t size, const Deadline& deadline)
{
    if (s.broken) return {IoStatus::Gone, 0, ENODEV};
    for (;;) {
        // One send makes one message, so a request is never split across messages; MSG_NOSIGNAL
        // turns a closed peer into EPIPE, which counts as gone, instead of a signal.
        ssize_t n = ::send(s.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return {IoStatus::Completed, static_cast<uint32_t>(n)};
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return SocketFailure(s, errno);
        int ev = PollUntil(s.fd, POLLOUT, deadline);
        if (ev == 0) return {IoStatus::TimedOut, 0};
        if (ev < 0) return SocketFailure(s, errno);
        // Unlike nodes, any fault bit means gone here, even together with POLLOUT.
        if ((ev & (POLLERR | POLLNVAL | POLLHUP)) != 0) return GoneWith(s, ENODEV);
    }
}

} // namespace

bool IsDeviceGoneError(int error)
{
    return error == ENODEV || error == EIO || error == ENXIO || error == EPIPE || error == ECONNRESET ||
           error == ENOTCONN;
}

std::unique_ptr<DeviceFile> DeviceFile::Open(std::string_view devicePath, DeviceAccess access, int* error)
{
    int unused = 0;
    // Points at the caller's int or a local one, so later steps write it without null checks.
    int& failure = error != nullptr ? *error : unused;
    failure = 0;
    std::string endpoint;
    // No endpoint: null with error 0.
    if (!LookupDeviceEndpoint(devicePath, endpoint)) return nullptr;
    struct stat st {};
    if (::stat(endpoint.c_str(), &st) != 0) {
        failure = errno;
        return nullptr;
    }
    Kind kind;
    if (S_ISSOCK(st.st_mode))
        kind = Kind::Socket;
    else if (S_ISCHR(st.st_mode))
        kind = Kind::Node;
    else
        return nullptr;

    // The lock covers cleanup, lookup and connect, so two opens of one endpoint at once cannot
    // both connect.
    std::lock_guard<std::mutex> guard(g_table.lock);
    // Forget the connections of printers that have gone away meanwhile.
    for (auto it = g_table.entries.begin(); it != g_table.entries.end();) {
        std::shared_ptr<Shared> alive = it->second.open.lock();
        // A use count of 2 is the kept reference plus alive, so no handle uses the connection;
        // only then is a hang-up checked. Erased entries drop kept, and alive's release closes the
        // descriptor.
        if (!alive || (it->second.kept && it->second.kept.use_count() == 2 && HungUp(*alive))) {
            it = g_table.entries.erase(it);
        } else {
            ++it;
        }
    }

    // Two nodes or links of one device share st_rdev, so they share one descriptor.
    Identity id = kind == Kind::Node ? Identity{0, st.st_rdev, 0} : Identity{1, st.st_dev, st.st_ino};
    std::shared_ptr<Shared> shared;
    auto it = g_table.entries.find(id);
    if (it != g_table.entries.end()) {
        shared = it->second.open.lock();
        // A broken Shared is not reused; its handles keep getting Gone while the new connection
        // replaces it in the table.
        if (shared && shared->broken) shared.reset();
    }
    if (!shared) {
        shared = Connect(endpoint, kind);
        if (!shared) {
            failure = errno;
            return nullptr;
        }
        TableEntry entry;
        entry.open = shared;
        // Only sockets keep their connection after the last handle closes.
        if (kind == Kind::Socket) entry.kept = shared;
        g_table.entries[id] = entry;
    }
    return std::unique_ptr<DeviceFile>(new DeviceFile(std::move(shared), access));
}

DeviceFile::DeviceFile(std::shared_ptr<Shared> shared, DeviceAccess access)
    : shared_(std::move(shared)), access_(access)
{
}

DeviceFile::~DeviceFile() = default;

const std::string& DeviceFile::Endpoint() const { return shared_->endpoint; }

IoResult DeviceFile::Read(void* buffer, uint32_t size, uint32_t timeoutMs)
{
    // ReadWrite is 3, so it passes the Read bit test; failures here carry error 0.
    if ((static_cast<unsigned>(access_) & static_cast<unsigned>(DeviceAccess::Read)) == 0 ||
        (buffer == nullptr && size > 0))
        return {IoStatus::Failed, 0};
    // Returns before the lock is taken, so a socket's waiting message is not touched.
    if (size == 0) return {IoStatus::Completed, 0};
    Deadline deadline(timeoutMs);
    // The deadline was fixed before the lock, so time spent waiting behind another read counts
    // against this one's limit.
    std::lock_guard<std::mutex> guard(shared_->readLock);
    auto* bytes = static_cast<uint8_t*>(buffer);
    return shared_->kind == Kind::Node ? ReadNode(*shared_, bytes, size, deadline)
                                       : ReadSocket(*shared_, bytes, size, deadline);
}

IoResult DeviceFile::Write(const void* data, uint32_t size, uint32_t timeoutMs)
{
    if ((static_cast<unsigned>(access_) & static_cast<unsigned>(DeviceAccess::Write)) == 0 ||
        (data == nullptr && size > 0))
        return {IoStatus::Failed, 0};
    if (size == 0) return {IoStatus::Completed, 0};
    Deadline deadline(timeoutMs);
    std::lock_guard<std::mutex> guard(shared_->writeLock);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return shared_->kind == Kind::Node ? WriteNode(*shared_, bytes, size, deadline)
                                       : WriteSocket(*shared_, bytes, size, deadline);
}

bool DeviceFile::QueryProtocol(uint32_t& protocol)
{
    if (shared_->kind == Kind::Socket) {
        // A socket has no protocol: the request is recorded and protocol is left unchanged.
        Record(*shared_, DeviceControl::GetProtocol, 0);
        return false;
    }
    int answer[2] = {0, 0};
    if (::ioctl(shared_->fd, kPrinterGetProtocols, answer) < 0) return false;
    // Only the first of the two ints the driver fills is used.
    protocol = static_cast<uint32_t>(answer[0]);
    return true;
}

bool DeviceFile::SetProtocol(uint32_t protocol)
{
    if (shared_->kind == Kind::Socket) {
        Record(*shared_, DeviceControl::SetProtocol, protocol);
        return false;
    }
    return ::ioctl(shared_->fd, kPrinterSetProtocol, static_cast<unsigned long>(protocol)) >= 0;
}

bool DeviceFile::SoftReset()
{
    if (shared_->kind == Kind::Socket) {
        Record(*shared_, DeviceControl::SoftReset, 0);
        return false;
    }
    return ::ioctl(shared_->fd, kPrinterSoftReset) >= 0;
}

std::vector<DeviceControlRecord> RecordedDeviceControls()
{
    std::lock_guard<std::mutex> guard(g_table.lock);
    // A copy made under the lock, oldest first.
    return {g_table.records.begin(), g_table.records.end()};
}

void ClearRecordedDeviceControls()
{
    std::lock_guard<std::mutex> guard(g_table.lock);
    g_table.records.clear();
}

void CloseIdleDeviceEndpoints()
{
    std::lock_guard<std::mutex> guard(g_table.lock);
    for (auto it = g_table.entries.begin(); it != g_table.entries.end();) {
        // A use count of 1 means only the table holds the socket; node entries have no kept, so
        // they are left alone, and erasing drops the last reference and closes the descriptor.
        if (it->second.kept && it->second.kept.use_count() == 1) {
            it = g_table.entries.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace platform
