/*
 * Serves one TCP connection on a chosen loopback address and port from a background thread, in one
 * of four modes fixed at construction. The constructor binds and listens, then starts Run. Run
 * waits up to 20 s for a connection, accepts it, closes the listener, and reads into received_
 * until the sender closes, 20 s pass in silence, or the CloseAfter limit is reached. Release sets
 * released_ under the mutex and wakes the thread: a Stall peer waits for this before reading, a
 * ReadAllKeepOpen peer after. Received joins the thread; the destructor sets stopping_, releases,
 * then joins.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

LoopbackPeer::LoopbackPeer(const std::string& address, Mode mode, size_t closeAfter, uint16_t port)
    : mode_(mode), closeAfter_(closeAfter)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        return;
    }
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    // On a failed bind or listen the socket is closed and no thread starts. Listening() then stays
    // false and Received() returns an empty string at once.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 8) != 0) {
        close(listener_);
        listener_ = -1;
        return;
    }
    listening_ = true;
    thread_ = std::thread(&LoopbackPeer::Run, this);
}

LoopbackPeer::~LoopbackPeer()
{
    stopping_ = true;
    Release();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        close(listener_);
    }
}

void LoopbackPeer::Release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    wake_.notify_all();
}

const std::string& LoopbackPeer::Received()
{
    if (thread_.joinable()) {
        thread_.join();
    }
    return received_;
}

void LoopbackPeer::Run()
{
    // Wait at most 20 s for the port to connect.
    pollfd p{listener_, POLLIN, 0};
    // 200 polls of 100 ms make the 20 s wait. Each round checks stopping_, so the destructor does
    // not wait out the whole time.
    for (int i = 0; i < 200 && !stopping_; ++i) {
        if (poll(&p, 1, 100) > 0) {
            break;
        }
    }
    if (stopping_ || (p.revents & POLLIN) == 0) {
        return;
    }
    const int c = accept(listener_, nullptr, nullptr);
    // One connection only: the address is free for the next peer at once.
    close(listener_);
    listener_ = -1;
    if (c < 0) {
        return;
    }
    if (mode_ == Mode::Stall) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits at most 60 s. The predicate also covers a Release made before the wait began.
        wake_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        size_t want = buffer.size();
        if (mode_ == Mode::CloseAfter) {
            if (received_.size() >= closeAfter_) {
                break;
            }
            // Never asks for more than the bytes left to the limit, so received_ stops at exactly
            // closeAfter_. For example, with a limit of 100000 and 65536 bytes already read, it
            // asks for 34464.
            want = std::min(want, closeAfter_ - received_.size());
        }
        pollfd cp{c, POLLIN, 0};
        if (poll(&cp, 1, 20000) <= 0) {
            break; // a sender that neither sends nor closes: give up
        }
        const ssize_t n = read(c, buffer.data(), want);
        if (n <= 0) {
            break;
        }
        received_.append(buffer.data(), static_cast<size_t>(n));
    }
    if (mode_ == Mode::ReadAllKeepOpen) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
    }
    // Closing with unread data resets the connection, as a printer that drops it.
    close(c);
}
