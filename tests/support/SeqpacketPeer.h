#pragma once
// The far end of a USB endpoint for tests: a listening AF_UNIX SOCK_SEQPACKET socket
// served by a thread of its own, recording every message it receives and sending
// the messages a test gives it on the newest connection. Every wait has a time
// limit, so a test never hangs on it.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rivlet2test {

class SeqpacketPeer {
public:
    explicit SeqpacketPeer(std::string path);
    ~SeqpacketPeer();
    SeqpacketPeer(const SeqpacketPeer&) = delete;
    SeqpacketPeer& operator=(const SeqpacketPeer&) = delete;

    bool Listening() const { return listenFd_ >= 0; }
    const std::string& Path() const { return path_; }

    std::vector<std::vector<uint8_t>> Messages();
    bool WaitForMessages(size_t count, int timeoutMs);
    // One message on the newest open connection; false when there is none.
    bool Send(const std::vector<uint8_t>& message);
    // Hangs up on every open connection.
    void HangUp();

    int Connections();
    int HangUps(); // connections the other side ended
    bool WaitForHangUps(int count, int timeoutMs);

private:
    void Serve();

    std::string path_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::vector<int> open_;
    std::vector<std::vector<uint8_t>> messages_;
    int connections_ = 0;
    int hangUps_ = 0;
};

} // namespace rivlet2test
