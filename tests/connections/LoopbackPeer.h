#pragma once
// A raw TCP 9100 peer on a loopback address for the port tests: it accepts one
// connection and reads everything (and closes, or keeps its end open until
// released), stops reading after a number of bytes and closes, or stalls until
// released. Its thread never outlives the object and
// gives up after a bounded wait for a connection.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

class LoopbackPeer {
public:
    enum class Mode { ReadAll, ReadAllKeepOpen, CloseAfter, Stall };

    LoopbackPeer(const std::string& address, Mode mode, size_t closeAfter = 0, uint16_t port = 9100);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Listening() const { return listening_; }
    // A stalled peer starts reading again, to the end of the stream.
    void Release();
    // Waits until the peer has finished with its connection and returns what it
    // read (everything up to the sender's close for ReadAll and a released Stall).
    const std::string& Received();

private:
    void Run();

    Mode mode_;
    size_t closeAfter_;
    int listener_ = -1; // owned by the thread once it runs
    bool listening_ = false;
    std::string received_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
