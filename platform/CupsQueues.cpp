/*
 * Lists the CUPS server's own print queues through libcups, which is loaded on first use.
 * FetchCupsQueues blocks SIGPIPE, connects, sends a CUPS-Get-Printers request and reads the answer
 * by hand under a one-second budget. ReadQueues turns the answer's printer groups into CupsQueue
 * values. CupsQueuesOfProcess keeps one result per process under a mutex and fetches again only
 * when CUPS_SERVER changes or after ForgetCupsQueues.
 */
#include "platform/CupsQueues.h"

#include "platform/SharedLibrary.h"

#include <cups/cups.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// libcups is opened by name on the first lookup and kept for the process: a run
// that never asks for a print queue loads neither it nor the TLS stack it brings.
struct Cups {
    // Each pointer has the type of the libcups function of the same role and is bound to it by
    // name in TheCups.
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
    // True only when the library opened and every Bind succeeded. The && chain stops at the first
    // missing name, leaving the later pointers null.
    bool loaded = false;
};

// The process's binding; `loaded` false when the library or a function is missing.
const Cups& TheCups()
{
    // A function-local static is built once, even with concurrent first callers. A failed load is
    // therefore final for the process, and later calls do not retry it.
    static const Cups binding = [] {
        Cups c;
        static SharedLibrary library("libcups.so.2", SharedLibrary::Lifetime::Stay);
        if (!library.IsLoaded()) return c;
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

// The deadline starts before connecting, so connect time also counts against the wait for the
// answer.
constexpr auto kAnswerBudget = std::chrono::milliseconds(1000);
// How often a stalled read asks whether the budget is spent.
constexpr double kStallCheckSeconds = 0.05;
// Passed to httpConnect2 as its own millisecond limit for a blocking connect.
constexpr int kConnectMs = 1000;

// The lookup writes to a socket the server may have closed: a broken pipe is a
// failed lookup, never the end of the process.
class PipeSignalBlocked {
public:
    PipeSignalBlocked()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        // The previous mask of this thread is saved so the destructor can restore it exactly.
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    }
    ~PipeSignalBlocked()
    {
        sigset_t pending;
        sigemptyset(&pending);
        // A SIGPIPE raised while it was blocked would be delivered as soon as the mask is
        // restored. If it was not blocked before, it is consumed with a zero wait first. If the
        // caller had it blocked already, it is left pending for the caller.
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 && sigismember(&saved_, SIGPIPE) == 0) {
            const struct timespec none {
            };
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
    // The deleters call through the binding, so these handles are made only after `loaded` was
    // checked.
    void operator()(http_t* http) const { TheCups().close(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { TheCups().deleteMessage(ipp); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

int StillWaiting(http_t*, void* deadline)
{
    // libcups calls this each time a wait passes kStallCheckSeconds. Returning 0 once the deadline
    // has passed makes it give up, and 1 keeps it waiting.
    return Clock::now() < *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
}

int MsLeft(Clock::time_point deadline)
{
    // Clamped at 0 because poll with a negative timeout would wait without limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

Ipp GetPrintersRequest(const Cups& cups)
{
    static const char* const kAttributes[] = {"printer-name", "printer-make-and-model", "device-uri", "printer-state"};
    Ipp request(cups.newRequest(IPP_OP_CUPS_GET_PRINTERS));
    if (!request) return request;
    cups.addStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                    sizeof kAttributes / sizeof kAttributes[0], nullptr, kAttributes);
    // The server's own queues: neither a remote one nor one found on the network.
    cups.addInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type", 0);
    // With type 0 under this mask, only queues with neither the remote nor the discovered bit set
    // are selected.
    cups.addInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type-mask",
                    CUPS_PRINTER_REMOTE | CUPS_PRINTER_DISCOVERED);
    return request;
}

// The request sent and its answer read by hand: the library's own round trip waits
// a whole second for the answer before anyone may give up.
Ipp RoundTrip(const Cups& cups, http_t* http, ipp_t* request, Clock::time_point deadline)
{
    cups.clearFields(http);
    cups.setField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    cups.setLength(http, cups.length(request));
    if (cups.post(http, "/") != 0) return nullptr;
    // The request is reset to the idle state so that ippWrite sends it from the start.
    cups.setState(request, IPP_STATE_IDLE);
    for (ipp_state_t state = IPP_STATE_IDLE; state != IPP_STATE_DATA;) {
        state = cups.write(http, request);
        if (state == IPP_STATE_ERROR) return nullptr;
    }
    struct pollfd answer {
        cups.getFd(http), POLLIN, 0
    };
    int ready;
    do {
        // Retried when a signal interrupts it. A timeout (0) or an error ends the lookup.
        ready = ::poll(&answer, 1, MsLeft(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return nullptr;

    http_status_t status;
    do {
        // Interim 100-continue responses are skipped until the real HTTP status arrives. Later
        // waits are bounded through StillWaiting.
        status = cups.update(http);
    } while (status == HTTP_STATUS_CONTINUE);
    if (status != HTTP_STATUS_OK) return nullptr;
    Ipp response(cups.newMessage());
    for (ipp_state_t state = IPP_STATE_IDLE; state != IPP_STATE_DATA;) {
        state = cups.read(http, response.get());
        if (state == IPP_STATE_ERROR) return nullptr;
    }
    // Only the three successful IPP codes up to ok-conflicting are accepted.
    if (cups.statusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) return nullptr;
    return response;
}

std::string Text(const Cups& cups, ipp_attribute_t* attribute)
{
    // Only the attribute's first value is read. A missing string becomes empty.
    const char* text = cups.string(attribute, 0, nullptr);
    return text != nullptr ? text : "";
}

std::vector<CupsQueue> ReadQueues(const Cups& cups, ipp_t* response)
{
    std::vector<CupsQueue> queues;
    CupsQueue queue;
    auto finish = [&] {
        if (!queue.name.empty()) queues.push_back(queue);
        queue = CupsQueue();
    };
    for (ipp_attribute_t* a = cups.firstAttribute(response); a != nullptr; a = cups.nextAttribute(response)) {
        const char* name = cups.name(a);
        // Printers are listed one after another, and a nameless attribute separates one printer's
        // group from the next.
        if (name == nullptr) { // a separator: the next printer begins
            finish();
            continue;
        }
        // Attributes outside printer groups, such as the operation group's, are skipped.
        if (cups.groupTag(a) != IPP_TAG_PRINTER) continue;
        const std::string attribute = name;
        if (attribute == "printer-name") {
            queue.name = Text(cups, a);
        } else if (attribute == "printer-make-and-model") {
            queue.makeAndModel = Text(cups, a);
        } else if (attribute == "device-uri") {
            queue.deviceUri = Text(cups, a);
        } else if (attribute == "printer-state") {
            // Any state other than processing, such as idle or stopped, counts as not printing.
            queue.printing = cups.integer(a, 0) == IPP_PSTATE_PROCESSING;
        }
    }
    // The last printer has no separator after it. A group without a printer-name is dropped.
    finish();
    return queues;
}

struct ProcessQueues {
    std::mutex lock;
    // `server` holds the CUPS_SERVER value the cached list was fetched under.
    bool known = false;
    std::string server;
    std::vector<CupsQueue> queues;
};

ProcessQueues& Found()
{
    static ProcessQueues found;
    return found;
}

std::string ServerSetting()
{
    const char* server = std::getenv("CUPS_SERVER");
    // An unset variable and an empty one give the same value and so share the cache.
    return server != nullptr ? server : "";
}

} // namespace

bool FetchCupsQueues(std::vector<CupsQueue>& queues)
{
    const Cups& cups = TheCups();
    if (!cups.loaded) return false;
    // Declared before the connection and the deadline, so both outlive the connection and its
    // closing also runs with SIGPIPE blocked.
    PipeSignalBlocked blocked;
    Clock::time_point deadline = Clock::now() + kAnswerBudget;
    // The library keeps the server it found first; the environment may name
    // another one since.
    cups.setServer(nullptr);
    Http http(cups.connect(cups.server(), cups.port(), nullptr, AF_UNSPEC, cups.encryption(), 1, kConnectMs, nullptr));
    if (!http) return false;
    // The callback keeps a pointer to `deadline`, which lives until after `http` is closed.
    cups.setTimeout(http.get(), kStallCheckSeconds, StillWaiting, &deadline);
    Ipp request = GetPrintersRequest(cups);
    if (!request) return false;
    Ipp response = RoundTrip(cups, http.get(), request.get(), deadline);
    if (!response) return false;
    // `queues` is assigned only here, so every failure leaves the caller's vector as it was.
    queues = ReadQueues(cups, response.get());
    return true;
}

std::vector<CupsQueue> CupsQueuesOfProcess()
{
    ProcessQueues& found = Found();
    // The lock is held across the network lookup, so concurrent callers wait up to the budget for
    // one fetch.
    std::lock_guard<std::mutex> guard(found.lock);
    const std::string server = ServerSetting();
    if (!found.known || found.server != server) {
        found.queues.clear();
        // A failed lookup is cached as an empty list until the server setting changes or
        // ForgetCupsQueues runs.
        if (!FetchCupsQueues(found.queues)) found.queues.clear();
        found.server = server;
        found.known = true;
    }
    // The cached list is returned by value, so callers never hold a reference into it past the
    // lock.
    return found.queues;
}

void ForgetCupsQueues()
{
    ProcessQueues& found = Found();
    std::lock_guard<std::mutex> guard(found.lock);
    // The next CupsQueuesOfProcess call fetches again.
    found.known = false;
    found.queues.clear();
}

} // namespace platform
