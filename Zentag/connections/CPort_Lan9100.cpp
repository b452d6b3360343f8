#include "connections/CPort_Lan9100.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "common/ConsoleWriter.h"
#include "common/DebugLog.h"
#include "platform/process/Clock.h"
#include "platform/process/Diagnostic.h"
#include "platform/files/FileView.h"
#include "platform/devices/SocketSendQueue.h"

namespace {

// Frees the answer list on every way out.
struct AddrInfoList {
    addrinfo* head = nullptr;
    ~AddrInfoList()
    {
        if (head != nullptr) {
            freeaddrinfo(head);
        }
    }
};

enum class WaitResult { Writable, TimedOut, Failed };

WaitResult WaitWritable(int fd, uint64_t waitMs)
{
    if (fd < 0) {
        return WaitResult::Failed; // never opened, or closed
    }
    pollfd p{};
    p.fd = fd;
    p.events = POLLOUT;
    const int timeout = platform::RealWaitMs(static_cast<int64_t>(waitMs));
    for (;;) {
        const int rc = poll(&p, 1, timeout);
        if (rc > 0) {
            // An error or hang-up shows as writable: the send reports it.
            return WaitResult::Writable;
        }
        if (rc == 0) {
            return WaitResult::TimedOut;
        }
        if (errno != EINTR) {
            return WaitResult::Failed;
        }
    }
}

// Holds back the broken-pipe signal of this thread while it lives (a send from a
// file has no flag to keep it away) and drops one that the sends raised: a peer
// that goes away ends the write with a failed send, never the process.
class BrokenPipeHeld {
public:
    BrokenPipeHeld()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~BrokenPipeHeld()
    {
        if (!held_) {
            return;
        }
        sigset_t pending;
        sigemptyset(&pending);
        if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool wasPending_ = false;
    bool held_ = false;
};

unsigned Percent(uint64_t done, uint64_t total) { return static_cast<unsigned>(done * 100 / total); }

} // namespace

CPort_Lan9100::CPort_Lan9100(std::string host) : host_(std::move(host)) {}

CPort_Lan9100::~CPort_Lan9100() { Close(); }

bool CPort_Lan9100::ResolveIpv4(uint32_t* address)
{
    in_addr parsed{};
    const int rc = inet_pton(AF_INET, host_.c_str(), &parsed);
    if (rc == 1) {
        *address = parsed.s_addr;
        return true;
    }
    if (rc < 0) {
        WriteDebugLog("*ERR: Failed to convert IPV4 address %s. Error:%d", host_.c_str(), errno);
        return false;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    AddrInfoList answers;
    const int error = getaddrinfo(host_.c_str(), "9100", &hints, &answers.head);
    if (error != 0) {
        WriteDebugLog("*ERR: GetAddrInfoEx failed with error: %x", static_cast<unsigned>(error));
        platform::NoteCause("cannot resolve host name " + host_,
                            error == EAI_SYSTEM ? platform::SystemErrorText(errno) : gai_strerror(error));
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {};
    for (const addrinfo* a = answers.head; a != nullptr; a = a->ai_next) {
        if (a->ai_socktype != SOCK_STREAM) {
            WriteDebugLog("*ERR: GetAddrInfoEx response error socket type %x", static_cast<unsigned>(a->ai_socktype));
            continue;
        }
        if (a->ai_protocol != IPPROTO_TCP) {
            WriteDebugLog("*ERR: GetAddrInfoEx response error protocol type %x", static_cast<unsigned>(a->ai_protocol));
            continue;
        }
        if (a->ai_family == AF_UNSPEC) {
            WriteDebugLog("*ERR: GetAddrInfoEx response family Unspecified");
        } else if (a->ai_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            WriteDebugLog("IPv6 address %s", text);
        } else if (a->ai_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            WriteDebugLog("*IPv4 address %s", text);
            *address = v4->sin_addr.s_addr;
            return true;
        } else {
            WriteDebugLog("*ERR: GetAddrInfoEx response family Other: %d.", a->ai_family);
        }
    }
    WriteDebugLog("*ERR: Cannot get IP address with node name %s.", host_.c_str());
    platform::NoteCause("cannot resolve host name " + host_, "no IPv4 address");
    return false;
}

bool CPort_Lan9100::Open(int /*reserved*/)
{
    WriteDebugLog("CPort_Lan9100::Open Called.");
    timeLimitMs_ = kDefaultTimeLimitMs;
    // A second Open would otherwise leak the first connection.
    if (socket_ >= 0) {
        WriteDebugLog("closesocket.");
        close(socket_);
        socket_ = -1;
    }

    uint32_t address = 0;
    if (!ResolveIpv4(&address)) {
        return false;
    }

    WriteDebugLog("Initialize socket.");
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    bool ok = socket_ >= 0;
    if (!ok) {
        WriteDebugLog("*ERR: Failed to initialize socket. -- INVALID_SOCKET %x", static_cast<unsigned>(errno));
    } else {
        WriteDebugLog("connect.");
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(kPort);
        peer.sin_addr.s_addr = address;
        if (connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
            const int error = errno;
            WriteDebugLog("*ERR: Failed to connect socket. -- SOCKET_ERROR %x", static_cast<unsigned>(error));
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            platform::NoteCause("cannot connect to " + std::string(text) + " port " + std::to_string(kPort),
                                platform::SystemErrorText(error));
            ok = false;
        } else {
            // Connected, the socket never blocks: a write waits only for what is
            // left of its time limit.
            fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
        }
    }
    if (!ok) {
        WriteDebugLog("closesocket.");
        if (socket_ >= 0) {
            close(socket_);
        }
        socket_ = -1;
    }
    return ok;
}

bool CPort_Lan9100::Read(void* /*buffer*/, uint32_t /*size*/, uint32_t* read)
{
    WriteDebugLog("CPort_Lan9100::Read Called.");
    if (read == nullptr) {
        return false;
    }
    *read = 0;
    return true;
}

int32_t CPort_Lan9100::Write(const void* data, uint32_t size, uint32_t* written)
{
    // Moved on by the time the log takes, which never counts against the printer.
    uint64_t startMs = platform::TickCountMs();
    WriteDebugLog("CPort_Lan9100::Write Called.");
    if (data == nullptr) {
        WriteDebugLog("*ERR - The pointers are not initialized or the buffer size is 0.");
        return kResultInternalError;
    }
    CMemorySource source(data, size);
    return WriteFrom(source, data, startMs, written);
}

int32_t CPort_Lan9100::WriteSource(IByteSource& source, uint32_t* written)
{
    const uint64_t startMs = platform::TickCountMs();
    WriteDebugLog("CPort_Lan9100::Write Called.");
    return WriteFrom(source, nullptr, startMs, written);
}

int32_t CPort_Lan9100::WriteFrom(IByteSource& source, const void* data, uint64_t startMs, uint32_t* written)
{
    const uint32_t size = source.Size();
    if (size == 0 || written == nullptr) {
        WriteDebugLog("*ERR - The pointers are not initialized or the buffer size is 0.");
        return kResultInternalError;
    }
    WriteDebugLog("send.");
    *written = 0;
    sendError_ = 0;
    progress_ = size > kPieceSize;

    // The switch is read once per write, not once per piece: a large write has
    // thousands of pieces.
    const bool debug = IsDebugEnabled();
    const CConsoleWriter console;
    CProgressLine progress(console);
    uint32_t sent = 0;

    // The sends never block; only when the socket takes no more does the write wait
    // for it, for what is left of the time limit. So the limit costs no system call
    // per piece, and a piece under way cannot outlast it. With the debug switch on
    // every piece is logged and dumped on its own; otherwise each send offers the
    // socket as many pieces as it takes, which puts the same bytes on the stream,
    // and the pieces are only counted for the progress line.
    const uint32_t step = debug ? kPieceSize : kSendStep;
    // Bytes in memory that are a file's, viewed in place, are copied by the system
    // from the file itself: the same bytes, without passing them through this
    // process.
    // A source that is a file is sent the same way, from its descriptor.
    int fileFd = debug ? -1 : source.FileDescriptor();
    uint64_t fileOffset = 0;
    const bool fromFile =
        !debug && (fileFd >= 0 || (data != nullptr && platform::FileView::Locate(data, size, &fileFd, &fileOffset)));
    std::optional<BrokenPipeHeld> pipeHeld;
    if (fromFile) {
        pipeHeld.emplace();
    }
    while (sent < size) {
        if (platform::TickCountMs() - startMs >= timeLimitMs_) {
            break;
        }
        const uint8_t* bytes = nullptr;
        const uint32_t piece = fromFile ? std::min<uint32_t>(size - sent, step)
                                        : source.Piece(sent, std::min<uint32_t>(size - sent, step), &bytes);
        if (piece == 0) {
            WriteDebugLog("*ERR: Failed to read the data to send.");
            if (progress_) {
                progress.Finish(Percent(sent, size));
            }
            return kResultSendFailed;
        }
        uint32_t done = 0;
        const PieceResult result =
            SendPiece(bytes, piece, startMs, debug, fromFile ? fileFd : -1, fileOffset + sent, &done);
        if (done > 0) {
            if (progress_) {
                // The percentage before each piece that began to go out.
                const uint64_t end = uint64_t{sent} + done;
                for (uint64_t start = (sent + uint64_t{kPieceSize} - 1) / kPieceSize * kPieceSize; start < end;
                     start += kPieceSize) {
                    progress.Show(Percent(start, size));
                }
            }
            if (debug) {
                const uint64_t logStartMs = platform::TickCountMs();
                WriteDebugLog("Written - %d byte.", static_cast<int>(done));
                DumpDebugData("To9100Printer.bin", bytes, static_cast<int>(done));
                startMs += platform::TickCountMs() - logStartMs;
            }
            sent += done;
            *written = sent;
        }
        if (result == PieceResult::WaitFailed) {
            WriteDebugLog("*ERR: Failed to select.");
            return kResultSendFailed;
        }
        if (result == PieceResult::SendFailed) {
            WriteDebugLog("*ERR: Failed to send.");
            if (sendError_ != 0) {
                NoteLostConnection(platform::SystemErrorText(sendError_));
            }
            return kResultSendFailed;
        }
        if (result == PieceResult::TimedOut) {
            break;
        }
    }

    if (progress_) {
        progress.Finish(Percent(sent, size));
    }
    if (sent == size) {
        return ConfirmDelivery(startMs);
    }
    WriteDebugLog("*ERR: Failed to send all data. Written = %u, Buffer = %u", sent, size);
    NoteLostConnection("the printer took no more data within the time limit");
    return kResultSendFailedMibTryCount;
}

CPort_Lan9100::PieceResult CPort_Lan9100::SendPiece(const uint8_t* piece, uint32_t size, uint64_t startMs, bool whole,
                                                    int fileFd, uint64_t fileOffset, uint32_t* done)
{
    if (socket_ < 0) {
        return PieceResult::WaitFailed; // never opened, or closed
    }
    while (*done < size) {
        ssize_t n = 0;
        if (fileFd >= 0) {
            off_t at = static_cast<off_t>(fileOffset + *done);
            n = sendfile(socket_, fileFd, &at, size - *done);
            if (n == 0) {
                return PieceResult::SendFailed; // the file ends before its bytes: it shrank
            }
        } else {
            n = send(socket_, piece + *done, size - *done, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        if (n > 0) {
            *done += static_cast<uint32_t>(n);
            if (!whole) {
                return PieceResult::Sent;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            sendError_ = errno;
            return PieceResult::SendFailed;
        }
        const uint64_t elapsed = platform::TickCountMs() - startMs;
        if (elapsed >= timeLimitMs_) {
            return PieceResult::TimedOut;
        }
        const uint64_t left = timeLimitMs_ - elapsed;
        const WaitResult wait = WaitWritable(socket_, std::min<uint64_t>(left, kWritableWaitMs));
        if (wait == WaitResult::TimedOut && left < kWritableWaitMs) {
            return PieceResult::TimedOut; // the time limit ran out while waiting
        }
        if (wait != WaitResult::Writable) {
            return PieceResult::WaitFailed;
        }
    }
    return PieceResult::Sent;
}

void CPort_Lan9100::NoteLostConnection(const std::string& cause) const
{
    platform::NoteCause("connection to " + host_ + " port " + std::to_string(kPort), cause);
}

int32_t CPort_Lan9100::ConfirmDelivery(uint64_t startMs)
{
    if (socket_ < 0) {
        return kResultSendFailed;
    }
    // The printer acknowledges what it took; a reset shows as an error on the socket.
    for (;;) {
        uint64_t queued = 0;
        if (!platform::UnacknowledgedBytes(socket_, &queued)) {
            WriteDebugLog("*ERR: Failed to read the send queue. %x", static_cast<unsigned>(errno));
            return kResultSendFailed;
        }
        if (queued == 0) {
            break;
        }
        const uint64_t elapsed = platform::TickCountMs() - startMs;
        if (elapsed >= timeLimitMs_) {
            WriteDebugLog("*ERR: The printer did not take all data. Unacknowledged = %llu",
                          static_cast<unsigned long long>(queued));
            NoteLostConnection("the printer took no more data within the time limit");
            return kResultSendFailedMibTryCount;
        }
        pollfd p{};
        p.fd = socket_;
        p.events = 0; // only an error or a hang-up ends the wait early
        const uint64_t wait = std::min<uint64_t>(timeLimitMs_ - elapsed, kAcknowledgePollMs);
        const int rc = poll(&p, 1, platform::RealWaitMs(static_cast<int64_t>(wait)));
        if (rc < 0 && errno != EINTR) {
            WriteDebugLog("*ERR: Failed to select.");
            return kResultSendFailed;
        }
        if (rc > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            WriteDebugLog("*ERR: The printer dropped the connection before it took all data.");
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length);
            NoteLostConnection(error != 0 ? platform::SystemErrorText(error) : "closed by the printer");
            return kResultSendFailed;
        }
    }

    // Every byte is the printer's; what it does with the end of the stream tells
    // whether it kept them.
    if (shutdown(socket_, SHUT_WR) != 0) {
        WriteDebugLog("*ERR: Failed to end the stream. %x", static_cast<unsigned>(errno));
        return kResultSendFailed;
    }
    const uint64_t endStart = platform::TickCountMs();
    for (;;) {
        const uint64_t elapsed = platform::TickCountMs() - endStart;
        if (elapsed >= kPrinterEndWaitMs) {
            return kResultSuccess; // it keeps the connection open
        }
        pollfd p{};
        p.fd = socket_;
        p.events = POLLIN;
        const int rc = poll(&p, 1, platform::RealWaitMs(static_cast<int64_t>(kPrinterEndWaitMs - elapsed)));
        if (rc == 0) {
            return kResultSuccess;
        }
        if (rc < 0) {
            if (errno == EINTR) {
                continue;
            }
            WriteDebugLog("*ERR: Failed to select.");
            return kResultSendFailed;
        }
        uint8_t discard[512];
        const ssize_t n = recv(socket_, discard, sizeof discard, MSG_DONTWAIT);
        if (n == 0) {
            return kResultSuccess; // the printer closed its end
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            WriteDebugLog("*ERR: The printer dropped the connection. %x", static_cast<unsigned>(error));
            NoteLostConnection(platform::SystemErrorText(error));
            return kResultSendFailed;
        }
    }
}

int32_t CPort_Lan9100::SendFile(const void* /*header*/, uint32_t /*headerSize*/, const void* /*data*/,
                                uint32_t /*size*/, uint32_t* /*written*/)
{
    WriteDebugLog("CPort_Lan9100::SendFile Called.");
    return kResultInternalError;
}

bool CPort_Lan9100::Close()
{
    WriteDebugLog("CPort_Lan9100::Close()");
    if (socket_ >= 0) {
        WriteDebugLog("closesocket.");
        close(socket_);
        socket_ = -1;
    }
    return true;
}

bool CPort_Lan9100::SetTimeout(uint32_t ms)
{
    timeLimitMs_ = ms;
    return true;
}

void CPort_Lan9100::SetReadUntilTimeout(bool /*on*/) {}
