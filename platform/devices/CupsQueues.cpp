/*
 * Lists the local CUPS server's own print queues within a one-second budget, loading libcups on
 * first use and caching the result for the process. FetchCupsQueues resolves the server's name on
 * a detached thread, connects, sends a CUPS-Get-Printers request and reads the answer by polling
 * the socket. Every one of these steps shares a single deadline, and any failure produces a
 * sentence saying why. CupsQueuesOfProcess keeps the last list in a mutex-guarded static and asks
 * again only when CUPS_SERVER changes or ForgetCupsQueues has cleared it. SIGPIPE is blocked for
 * the whole fetch, so a write to a closed socket fails instead of ending the process.
 */
#include "platform/devices/CupsQueues.h"

#include "platform/process/Diagnostic.h"
#include "platform/process/SharedLibrary.h"
#include "platform/files/UniqueFd.h"

#include <cups/cups.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// libcups is opened by name on the first lookup and kept for the process: a run
// that never asks for a print queue loads neither it nor the TLS stack it brings.
struct Cups {
    // Each field has the exact type of the libcups function it is bound to, so calls through it
    // are type-checked like direct calls.
    decltype(&cupsSetServer) setServer = nullptr;
    decltype(&cupsServer) server = nullptr;
    decltype(&ippPort) port = nullptr;
    decltype(&cupsEncryption) encryption = nullptr;
    decltype(&httpConnect2) connect = nullptr;
    decltype(&httpClose) close = nullptr;
    decltype(&httpSetTimeout) setTimeout = nullptr;
    decltype(&httpClearFields) clearFields = nullptr;
    decltype(&httpSetField) setField = nullptr;
    decltype(&httpSetLength) setLength = nullptr;
    decltype(&httpPost) post = nullptr;
    decltype(&httpGetFd) getFd = nullptr;
    decltype(&httpUpdate) update = nullptr;
    decltype(&ippNewRequest) newRequest = nullptr;
    decltype(&ippNew) newMessage = nullptr;
    decltype(&ippDelete) deleteMessage = nullptr;
    decltype(&ippAddStrings) addStrings = nullptr;
    decltype(&ippAddInteger) addInteger = nullptr;
    decltype(&ippLength) length = nullptr;
    decltype(&ippSetState) setState = nullptr;
    decltype(&ippWrite) write = nullptr;
    decltype(&ippRead) read = nullptr;
    decltype(&ippGetStatusCode) statusCode = nullptr;
    decltype(&ippFirstAttribute) firstAttribute = nullptr;
    decltype(&ippNextAttribute) nextAttribute = nullptr;
    decltype(&ippGetName) name = nullptr;
    decltype(&ippGetGroupTag) groupTag = nullptr;
    decltype(&ippGetString) string = nullptr;
    decltype(&ippGetInteger) integer = nullptr;
    // Set by TheCups to the result of binding every function above.
    bool loaded = false;
};

// The process's binding; `loaded` false when the library or a function is missing.
const Cups& TheCups()
{
    // A function-local static is built once, even with concurrent callers, and a failed load is
    // never retried within the process.
    static const Cups binding = [] {
        Cups c;
        static SharedLibrary library("libcups.so.2", SharedLibrary::Lifetime::Stay);
        if (!library.IsLoaded()) return c;
        // The && chain stops at the first missing symbol. The remaining pointers stay null and
        // loaded stays false.
        c.loaded = library.Bind("cupsSetServer", c.setServer) && library.Bind("cupsServer", c.server) &&
                   library.Bind("ippPort", c.port) && library.Bind("cupsEncryption", c.encryption) &&
                   library.Bind("httpConnect2", c.connect) && library.Bind("httpClose", c.close) &&
                   library.Bind("httpSetTimeout", c.setTimeout) && library.Bind("httpClearFields", c.clearFields) &&
                   library.Bind("httpSetField", c.setField) && library.Bind("httpSetLength", c.setLength) &&
                   library.Bind("httpPost", c.post) && library.Bind("httpGetFd", c.getFd) &&
                   library.Bind("httpUpdate", c.update) && library.Bind("ippNewRequest", c.newRequest) &&
                   library.Bind("ippNew", c.newMessage) && library.Bind("ippDelete", c.deleteMessage) &&
                   library.Bind("ippAddStrings", c.addStrings) && library.Bind("ippAddInteger", c.addInteger) &&
                   library.Bind("ippLength", c.length) && library.Bind("ippSetState", c.setState) &&
                   library.Bind("ippWrite", c.write) && library.Bind("ippRead", c.read) &&
                   library.Bind("ippGetStatusCode", c.statusCode) &&
                   library.Bind("ippFirstAttribute", c.firstAttribute) &&
                   library.Bind("ippNextAttribute", c.nextAttribute) && library.Bind("ippGetName", c.name) &&
                   library.Bind("ippGetGroupTag", c.groupTag) && library.Bind("ippGetString", c.string) &&
                   library.Bind("ippGetInteger", c.integer);
        return c;
    }();
    return binding;
}

// The whole lookup: the server's name, the connection and the answer.
constexpr auto kAnswerBudget = std::chrono::milliseconds(1000);
// How often a stalled read asks whether the budget is spent.
constexpr double kStallCheckSeconds = 0.05;

// The lookup writes to a socket the server may have closed: a broken pipe is a
// failed lookup, never the end of the process.
class PipeSignalBlocked {
public:
    PipeSignalBlocked()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        // Adds SIGPIPE to this thread's mask only; the earlier mask is kept in saved_ so the
        // destructor can restore it.
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    }
    ~PipeSignalBlocked()
    {
        sigset_t pending;
        sigemptyset(&pending);
        // A SIGPIPE raised during the fetch stays pending while it is blocked. It is consumed only
        // if the thread had not blocked it before, so restoring the mask does not deliver it late.
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 && sigismember(&saved_, SIGPIPE) == 0) {
            const struct timespec none {
            };
            // A zero timeout makes sigtimedwait take the pending signal without waiting.
            sigtimedwait(&pipe_, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    PipeSignalBlocked(const PipeSignalBlocked&) = delete;
    PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

private:
    sigset_t pipe_;
    sigset_t saved_;
};

struct HttpClose {
    // The deleters call through the binding, so these handles are created only after TheCups
    // reported loaded.
    void operator()(http_t* http) const { TheCups().close(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { TheCups().deleteMessage(ipp); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// Callback for httpSetTimeout: returning 1 keeps waiting, and 0 makes the library give up once the
// deadline has passed.
int StillWaiting(http_t*, void* deadline)
{
    return Clock::now() < *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
}

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The result is clamped at zero, because a negative poll timeout would mean waiting forever.
    return left > 0 ? static_cast<int>(left) : 0;
}

// The server as a line names it: its socket's path, or host and port.
std::string ServerName(const std::string& server, int port)
{
    // Example: "localhost" with port 631 gives "localhost:631", while a socket path such as
    // "/run/cups/cups.sock" is returned as is.
    if (!server.empty() && server.front() == '/') return server;
    return server + ":" + std::to_string(port);
}

// One name lookup, on a thread of its own so that a resolver that never answers
// holds no run: the caller waits for what is left of its budget, and a lookup that
// ends after that frees what it found.
struct PendingLookup {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    // Set by the waiter when it gives up; the thread then frees its result instead of storing it.
    bool abandoned = false;
    int error = 0;
    addrinfo* found = nullptr;
};

// The addresses of `host`, ready for the library; empty when the name is found
// in time, else why not.
std::string ResolveWithin(const std::string& host, int port, Clock::time_point deadline,
                          std::vector<http_addrlist_t>& addresses)
{
    // Shared ownership keeps this state alive for a thread that outlives the call.
    auto pending = std::make_shared<PendingLookup>();
    try {
        // host is captured by value because the detached thread may run after the caller's string
        // is gone.
        std::thread([pending, host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int error = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
            std::lock_guard<std::mutex> guard(pending->lock);
            if (pending->abandoned) {
                if (found != nullptr) freeaddrinfo(found);
                return;
            }
            pending->error = error;
            pending->found = found;
            pending->done = true;
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws std::system_error when it cannot start a thread.
        return "no thread for its name lookup";
    }
    std::unique_lock<std::mutex> guard(pending->lock);
    // With a predicate, wait_until ignores spurious wakeups and returns false only when done is
    // still unset at the deadline.
    if (!pending->finished.wait_until(guard, deadline, [&] { return pending->done; })) {
        // This is set under the lock, so a thread that has not yet stored its result will see it
        // and free the addresses itself.
        pending->abandoned = true;
        return "its name lookup gave no answer within " + std::to_string(kAnswerBudget.count()) + " ms";
    }
    // The result is taken into ownership before the error check, so it is freed on every return.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> found(pending->found, &freeaddrinfo);
    if (pending->error != 0) return std::string("its name was not found: ") + gai_strerror(pending->error);
    for (const addrinfo* a = found.get(); a != nullptr; a = a->ai_next) {
        // Only IPv4 and IPv6 entries whose size fits http_addr_t are copied.
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(http_addr_t)) continue;
        http_addrlist_t node{};
        std::memcpy(&node.addr, a->ai_addr, a->ai_addrlen);
        addresses.push_back(node);
    }
    if (addresses.empty()) return "its name has no internet address";
    // The library copies the list it is given.
    for (size_t i = 0; i + 1 < addresses.size(); ++i) addresses[i].next = &addresses[i + 1];
    // Empty text means success.
    return "";
}

// Why no connection came about, in the system's words: one more attempt at the
// first address within what is left of the budget (the library does not say).
std::string ConnectFailure(const std::string& server, const std::vector<http_addrlist_t>& addresses,
                           Clock::time_point deadline)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!addresses.empty()) {
        const http_addr_t& first = addresses.front().addr;
        // The length follows the address family, so only the bytes of that kind of address are
        // copied.
        length = first.addr.sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        std::memcpy(&address, &first, length);
    } else if (!server.empty() && server.front() == '/') {
        sockaddr_un local{};
        local.sun_family = AF_UNIX;
        // The path needs room for its terminating NUL; sun_path was zeroed, so the copy ends
        // terminated.
        if (server.size() >= sizeof local.sun_path) return "its socket path is too long";
        std::memcpy(local.sun_path, server.c_str(), server.size());
        length = sizeof local;
        std::memcpy(&address, &local, length);
    } else {
        return "no connection";
    }
    // Non-blocking, so connect returns at once and the wait can be bounded by the deadline.
    UniqueFd fd(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) return SystemErrorText(errno);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return "no connection";
    if (errno != EINPROGRESS) return SystemErrorText(errno);
    struct pollfd wait {
        fd.Get(), POLLOUT, 0
    };
    int ready;
    do {
        // After EINTR, poll restarts with whatever time MsLeft says remains.
        ready = ::poll(&wait, 1, MsLeft(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return "no connection within " + std::to_string(kAnswerBudget.count()) + " ms";
    int error = 0;
    socklen_t size = sizeof error;
    // Once the socket reports writable, SO_ERROR holds the outcome of the pending connect.
    if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0) return SystemErrorText(error);
    return "no connection";
}

Ipp GetPrintersRequest(const Cups& cups)
{
    // Only the attributes that ReadQueues looks at are requested.
    static const char* const kAttributes[] = {"printer-name", "printer-make-and-model", "device-uri", "printer-state"};
    Ipp request(cups.newRequest(IPP_OP_CUPS_GET_PRINTERS));
    if (!request) return request;
    cups.addStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                    sizeof kAttributes / sizeof kAttributes[0], nullptr, kAttributes);
    // The server's own queues: neither a remote one nor one found on the network.
    cups.addInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type", 0);
    // With printer-type 0 under this mask, only queues whose remote and discovered bits are both
    // clear are listed.
    cups.addInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type-mask",
                    CUPS_PRINTER_REMOTE | CUPS_PRINTER_DISCOVERED);
    return request;
}

// The request sent and its answer read by hand: the library's own round trip waits
// a whole second for the answer before anyone may give up.
Ipp RoundTrip(const Cups& cups, http_t* http, ipp_t* request, Clock::time_point deadline, std::string& cause)
{
    // This is the default cause for any failure before a more precise one is set.
    cause = "the connection ended before its answer";
    cups.clearFields(http);
    cups.setField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    // The content length is set before the post, so the body is sent with a fixed length.
    cups.setLength(http, cups.length(request));
    if (cups.post(http, "/") != 0) return nullptr;
    // Resetting the state to idle makes ippWrite start again from the message header.
    cups.setState(request, IPP_STATE_IDLE);
    // ippWrite may send the message in several steps; it is called until it reports the data
    // state.
    for (ipp_state_t state = IPP_STATE_IDLE; state != IPP_STATE_DATA;) {
        state = cups.write(http, request);
        if (state == IPP_STATE_ERROR) return nullptr;
    }
    const std::string late = "no answer within " + std::to_string(kAnswerBudget.count()) + " ms";
    // The wait for the first bytes of the answer is bounded here by the remaining budget.
    struct pollfd answer {
        cups.getFd(http), POLLIN, 0
    };
    int ready;
    do {
        ready = ::poll(&answer, 1, MsLeft(deadline));
    } while (ready < 0 && errno == EINTR);
    // Zero means the deadline passed; a poll error keeps the default cause.
    if (ready == 0) cause = late;
    if (ready <= 0) return nullptr;

    http_status_t status;
    do {
        // httpUpdate is repeated past 100 Continue responses to reach the real status.
        status = cups.update(http);
    } while (status == HTTP_STATUS_CONTINUE);
    // Once the deadline has passed, the failure is reported as lateness, whatever the status turns
    // out to be.
    if (Clock::now() >= deadline) cause = late;
    if (status == HTTP_STATUS_ERROR) return nullptr;
    if (status != HTTP_STATUS_OK) {
        cause = "it answered HTTP " + std::to_string(static_cast<int>(status));
        return nullptr;
    }
    Ipp response(cups.newMessage());
    // ippRead is called until the whole message has been read; a stall inside it is bounded by the
    // StillWaiting callback.
    for (ipp_state_t state = IPP_STATE_IDLE; state != IPP_STATE_DATA;) {
        state = cups.read(http, response.get());
        if (state == IPP_STATE_ERROR) {
            if (Clock::now() >= deadline) cause = late;
            return nullptr;
        }
    }
    const ipp_status_t ippStatus = cups.statusCode(response.get());
    // A server without queues answers that it found none.
    if (ippStatus == IPP_STATUS_ERROR_NOT_FOUND) return response;
    // Codes up to OK_CONFLICTING count as success. A higher one, such as 0x0401, is reported as
    // "(IPP status 0x0401)".
    if (ippStatus > IPP_STATUS_OK_CONFLICTING) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(ippStatus));
        cause = std::string("it refused the request (IPP status ") + code + ")";
        return nullptr;
    }
    return response;
}

std::string Text(const Cups& cups, ipp_attribute_t* attribute)
{
    // Only the attribute's first value is read, and a missing value becomes empty text.
    const char* text = cups.string(attribute, 0, nullptr);
    return text != nullptr ? text : "";
}

std::vector<CupsQueue> ReadQueues(const Cups& cups, ipp_t* response)
{
    std::vector<CupsQueue> queues;
    CupsQueue queue;
    // Stores the queue being built, but only if it has a printer-name, then starts a new one.
    auto finish = [&] {
        if (!queue.name.empty()) queues.push_back(queue);
        queue = CupsQueue();
    };
    for (ipp_attribute_t* a = cups.firstAttribute(response); a != nullptr; a = cups.nextAttribute(response)) {
        const char* name = cups.name(a);
        if (name == nullptr) { // a separator: the next printer begins
            finish();
            continue;
        }
        // Attributes outside the printer group, such as the operation attributes, are skipped.
        if (cups.groupTag(a) != IPP_TAG_PRINTER) continue;
        const std::string attribute = name;
        if (attribute == "printer-name") {
            queue.name = Text(cups, a);
        } else if (attribute == "printer-make-and-model") {
            queue.makeAndModel = Text(cups, a);
        } else if (attribute == "device-uri") {
            queue.deviceUri = Text(cups, a);
        } else if (attribute == "printer-state") {
            // printing is true only while the state is processing; idle and stopped both give
            // false.
            queue.printing = cups.integer(a, 0) == IPP_PSTATE_PROCESSING;
        }
    }
    // The last printer has no separator after it, so it is finished here.
    finish();
    return queues;
}

struct ProcessQueues {
    std::mutex lock;
    // Whether queues and unasked hold an answer for the CUPS_SERVER value kept in server.
    bool known = false;
    std::string server;
    std::vector<CupsQueue> queues;
    // Why the last fetch failed; empty after a success.
    std::string unasked;
};

ProcessQueues& Found()
{
    static ProcessQueues found;
    return found;
}

std::string ServerSetting()
{
    // Read on every call, so a changed CUPS_SERVER leads to a new fetch.
    const char* server = std::getenv("CUPS_SERVER");
    return server != nullptr ? server : "";
}

} // namespace

bool FetchCupsQueues(std::vector<CupsQueue>& queues, std::string* unasked)
{
    std::string ignored;
    // When the caller passes no reason string, the reason is written into a local string instead.
    std::string& why = unasked != nullptr ? *unasked : ignored;
    why.clear();
    const Cups& cups = TheCups();
    // Without libcups the result is false with an empty reason.
    if (!cups.loaded) return false;
    PipeSignalBlocked blocked;
    // A single deadline covers the lookup, the connection and the answer.
    Clock::time_point deadline = Clock::now() + kAnswerBudget;
    // The library keeps the server it found first; the environment may name
    // another one since.
    cups.setServer(nullptr);
    // Read only after the reset, so this reflects the current environment.
    const char* serverText = cups.server();
    const std::string server = serverText != nullptr ? serverText : "";
    const int port = cups.port();
    // Example: "the CUPS server localhost:631 could not be asked (no answer within 1000 ms)".
    auto fail = [&](const std::string& cause) {
        why = "the CUPS server " + ServerName(server, port) + " could not be asked (" + cause + ")";
        return false;
    };
    // A socket path needs no lookup; a name is resolved here, within the budget,
    // since the library's own lookup waits as long as the resolver does.
    std::vector<http_addrlist_t> addresses;
    if (server.empty() || server.front() != '/') {
        const std::string cause = ResolveWithin(server, port, deadline, addresses);
        if (!cause.empty()) return fail(cause);
    }
    // For a socket path the address list is null, and the timeout is kept at no less than 1 ms
    // even when the budget is spent.
    Http http(cups.connect(server.c_str(), port, addresses.empty() ? nullptr : addresses.data(), AF_UNSPEC,
                           cups.encryption(), 1, std::max(MsLeft(deadline), 1), nullptr));
    if (!http) return fail(ConnectFailure(server, addresses, deadline));
    // deadline outlives http because it was declared first, so the callback's pointer stays valid
    // until the connection closes.
    cups.setTimeout(http.get(), kStallCheckSeconds, StillWaiting, &deadline);
    Ipp request = GetPrintersRequest(cups);
    if (!request) return fail("out of memory");
    std::string cause;
    Ipp response = RoundTrip(cups, http.get(), request.get(), deadline, cause);
    if (!response) return fail(cause);
    queues = ReadQueues(cups, response.get());
    return true;
}

std::vector<CupsQueue> CupsQueuesOfProcess()
{
    ProcessQueues& found = Found();
    std::lock_guard<std::mutex> guard(found.lock);
    const std::string server = ServerSetting();
    // The lock is held through the fetch, so concurrent callers wait for its result rather than
    // fetching too.
    if (!found.known || found.server != server) {
        found.queues.clear();
        // A failure is cached just like a success, so it is not retried until CUPS_SERVER changes
        // or ForgetCupsQueues runs.
        if (!FetchCupsQueues(found.queues, &found.unasked)) found.queues.clear();
        found.server = server;
        found.known = true;
    }
    return found.queues;
}

std::string CupsServerUnasked()
{
    // Refreshes the cache first, so the reason matches the current server setting, and only then
    // takes the lock again to read it.
    CupsQueuesOfProcess();
    ProcessQueues& found = Found();
    std::lock_guard<std::mutex> guard(found.lock);
    return found.unasked;
}

void ForgetCupsQueues()
{
    ProcessQueues& found = Found();
    std::lock_guard<std::mutex> guard(found.lock);
    // The next CupsQueuesOfProcess call fetches again, even for the same server.
    found.known = false;
    found.queues.clear();
    found.unasked.clear();
}

} // namespace platform
