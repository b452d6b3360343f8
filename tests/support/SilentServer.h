#pragma once
// A server that hangs: a listening socket (a Unix socket's path, or a TCP port of a
// loopback address) that takes connections and never answers.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

class SilentServer {
public:
    // On the Unix socket `path`, removed again at the end.
    explicit SilentServer(const std::string& path);
    // On TCP port `port` of the loopback address `address`; 0: a free port.
    SilentServer(const std::string& address, uint16_t port);
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool Listening() const { return listening_; }
    // The TCP port; 0 for a Unix socket.
    int Port() const { return port_; }
    // Whether a client has connected and waits to be taken (it is left waiting).
    bool ConnectionWaiting() const;
    // The connections made since the last call; a client that hung up counts too.
    size_t TakeConnections();

private:
    std::string path_;
    int fd_ = -1;
    int port_ = 0;
    bool listening_ = false;
};

} // namespace testsupport
