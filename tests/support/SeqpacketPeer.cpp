/*
 * Serve runs on its own thread, polling a wake pipe, the listening socket and every open
 * connection. It accepts connections, stores each received message whole, counts connections the
 * far end closed, and notifies changed_ so the Wait methods recheck. All shared state is guarded
 * by mutex_, which the thread releases while polling so test calls go through. The destructor sets
 * stop_ and writes to the pipe so that poll returns at once instead of after its 200 ms timeout.
 */
#include "SeqpacketPeer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace rivlet2test {

SeqpacketPeer::SeqpacketPeer(std::string path) : path_(std::move(path))
{
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // sun_path must keep room for the terminating zero, which the zeroed address supplies; a
    // longer path leaves the peer not listening.
    if (path_.size() >= sizeof addr.sun_path) return;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size());
    ::unlink(path_.c_str());
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        ::close(fd);
        return;
    }
    // listenFd_ is set only once binding, listening and the wake pipe have all succeeded, so
    // Listening() reports the whole setup.
    listenFd_ = fd;
    thread_ = std::thread([this] { Serve(); });
}

SeqpacketPeer::~SeqpacketPeer()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        char c = 0;
        ssize_t w = ::write(wakeFds_[1], &c, 1);
        (void)w;
        thread_.join();
    }
    // Descriptors are closed only after the join, when nothing polls them any more.
    for (int fd : open_) ::close(fd);
    if (listenFd_ >= 0) ::close(listenFd_);
    for (int fd : wakeFds_) {
        if (fd >= 0) ::close(fd);
    }
    ::unlink(path_.c_str());
}

void SeqpacketPeer::Serve()
{
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
        std::vector<struct pollfd> fds;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            fds.push_back({wakeFds_[0], POLLIN, 0});
            fds.push_back({listenFd_, POLLIN, 0});
            for (int fd : open_) fds.push_back({fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) return;

        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        // fds[0] is the wake pipe and fds[1] the listening socket; connections start at index 2.
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                open_.push_back(fd);
                ++connections_;
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            auto it = std::find(open_.begin(), open_.end(), fds[i].fd);
            if (it == open_.end()) continue; // hung up by the test meanwhile
            ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            // A zero-length read without POLLHUP is an empty message, which SOCK_SEQPACKET can
            // carry; with POLLHUP, or on an error other than EAGAIN or EINTR, the far end is gone
            // and the connection is counted as hung up.
            if (n > 0 || (n == 0 && !(fds[i].revents & POLLHUP))) {
                messages_.emplace_back(buffer.begin(), buffer.begin() + n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                ::close(fds[i].fd);
                open_.erase(it);
                ++hangUps_;
            }
        }
        changed_.notify_all();
    }
}

std::vector<std::vector<uint8_t>> SeqpacketPeer::Messages()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool SeqpacketPeer::WaitForMessages(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return messages_.size() >= count; });
}

bool SeqpacketPeer::Send(const std::vector<uint8_t>& message)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_.empty()) return false;
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE; only a
    // whole message counts as sent.
    return ::send(open_.back(), message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

void SeqpacketPeer::HangUp()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // shutdown first: the serving thread may still be polling the descriptor,
    // which would keep the connection alive past close.
    for (int fd : open_) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    // These hang-ups are the test's own and are not counted in hangUps_.
    open_.clear();
}

int SeqpacketPeer::Connections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

int SeqpacketPeer::HangUps()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hangUps_;
}

bool SeqpacketPeer::WaitForHangUps(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return hangUps_ >= count; });
}

} // namespace rivlet2test
