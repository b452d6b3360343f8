/*
 * Opens a non-blocking listening socket and never reads or writes on any connection. Tests either
 * check with ConnectionWaiting that a client is queued, or drain the queue with TakeConnections,
 * which closes each connection as soon as it is accepted.
 */
#include "SilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace testsupport {

SilentServer::SilentServer(const std::string& path) : path_(path)
{
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path is cut to keep the last byte of sun_path zero.
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 16) == 0;
}

SilentServer::SilentServer(const std::string& address, uint16_t port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    socklen_t length = sizeof at;
    listening_ = fd_ >= 0 && ::inet_pton(AF_INET, address.c_str(), &at.sin_addr) == 1 &&
                 ::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 && ::listen(fd_, 16) == 0 &&
                 ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) == 0;
    port_ = listening_ ? ntohs(at.sin_port) : 0;
}

SilentServer::~SilentServer()
{
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool SilentServer::ConnectionWaiting() const
{
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

size_t SilentServer::TakeConnections()
{
    size_t count = 0;
    // The socket is non-blocking, so the loop ends when no connection is queued instead of
    // blocking.
    for (int fd; (fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0; ++count) ::close(fd);
    return count;
}

} // namespace testsupport
