#include "platform/CupsQueues.h"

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

constexpr auto kAnswerBudget = std::chrono::milliseconds(1000);
// How often a stalled read asks whether the budget is spent.
constexpr double kStallCheckSeconds = 0.05;
constexpr int kConnectMs = 1000;

// The lookup writes to a socket the server may have closed: a broken pipe is a
// failed lookup, never the end of the process.
class PipeSignalBlocked {
public:
    PipeSignalBlocked()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    }
    ~PipeSignalBlocked()
    {
        sigset_t pending;
        sigemptyset(&pending);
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
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

int StillWaiting(http_t*, void* deadline)
{
    return Clock::now() < *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
}

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

Ipp GetPrintersRequest()
{
    static const char* const kAttributes[] = {"printer-name", "printer-make-and-model", "device-uri", "printer-state"};
    Ipp request(ippNewRequest(IPP_OP_CUPS_GET_PRINTERS));
    if (!request) return request;
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  sizeof kAttributes / sizeof kAttributes[0], nullptr, kAttributes);
    // The server's own queues: neither a remote one nor one found on the network.
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type", 0);
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_ENUM, "printer-type-mask",
                  CUPS_PRINTER_REMOTE | CUPS_PRINTER_DISCOVERED);
    return request;
}

// The request sent and its answer read by hand: the library's own round trip waits
// a whole second for the answer before anyone may give up.
Ipp RoundTrip(http_t* http, ipp_t* request, Clock::time_point deadline)
{
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, ippLength(request));
    if (httpPost(http, "/") != 0) return nullptr;
    ippSetState(request, IPP_STATE_IDLE);
    for (ipp_state_t state = IPP_STATE_IDLE; state != IPP_STATE_DATA;) {
        state = ippWrite(http, request);
        if (state == IPP_STATE_ERROR) return nullptr;
    }
    struct pollfd answer {
        httpGetFd(http), POLLIN, 0
    };
    int ready;
    do {
        ready = ::poll(&answer, 1, MsLeft(deadline));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return nullptr;

    http_status_t status;
    do {
        status = httpUpdate(http);
    } while (status == HTTP_STATUS_CONTINUE);
    if (status != HTTP_STATUS_OK) return nullptr;
    Ipp response(ippNew());
    for (ipp_state_t state = IPP_STATE_IDLE; state != IPP_STATE_DATA;) {
        state = ippRead(http, response.get());
        if (state == IPP_STATE_ERROR) return nullptr;
    }
    if (ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) return nullptr;
    return response;
}

std::string Text(ipp_attribute_t* attribute)
{
    const char* text = ippGetString(attribute, 0, nullptr);
    return text != nullptr ? text : "";
}

std::vector<CupsQueue> ReadQueues(ipp_t* response)
{
    std::vector<CupsQueue> queues;
    CupsQueue queue;
    auto finish = [&] {
        if (!queue.name.empty()) queues.push_back(queue);
        queue = CupsQueue();
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (name == nullptr) { // a separator: the next printer begins
            finish();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
        const std::string attribute = name;
        if (attribute == "printer-name") {
            queue.name = Text(a);
        } else if (attribute == "printer-make-and-model") {
            queue.makeAndModel = Text(a);
        } else if (attribute == "device-uri") {
            queue.deviceUri = Text(a);
        } else if (attribute == "printer-state") {
            queue.printing = ippGetInteger(a, 0) == IPP_PSTATE_PROCESSING;
        }
    }
    finish();
    return queues;
}

struct ProcessQueues {
    std::mutex lock;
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
    return server != nullptr ? server : "";
}

} // namespace

bool FetchCupsQueues(std::vector<CupsQueue>& queues)
{
    PipeSignalBlocked blocked;
    Clock::time_point deadline = Clock::now() + kAnswerBudget;
    // The library keeps the server it found first; the environment may name
    // another one since.
    cupsSetServer(nullptr);
    Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr));
    if (!http) return false;
    httpSetTimeout(http.get(), kStallCheckSeconds, StillWaiting, &deadline);
    Ipp request = GetPrintersRequest();
    if (!request) return false;
    Ipp response = RoundTrip(http.get(), request.get(), deadline);
    if (!response) return false;
    queues = ReadQueues(response.get());
    return true;
}

std::vector<CupsQueue> CupsQueuesOfProcess()
{
    ProcessQueues& found = Found();
    std::lock_guard<std::mutex> guard(found.lock);
    const std::string server = ServerSetting();
    if (!found.known || found.server != server) {
        found.queues.clear();
        if (!FetchCupsQueues(found.queues)) found.queues.clear();
        found.server = server;
        found.known = true;
    }
    return found.queues;
}

void ForgetCupsQueues()
{
    ProcessQueues& found = Found();
    std::lock_guard<std::mutex> guard(found.lock);
    found.known = false;
    found.queues.clear();
}

} // namespace platform
