#include "vireonhttps/HttpsSession.h"

#include "platform/devices/SocketSendQueue.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <strings.h>

namespace vireonhttps {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kUnauthorized = 401;
constexpr const char* kChallengeHeader = "WWW-Authenticate:";
constexpr const char* kLocationHeader = "Location:";
// A management answer is a short JSON text; anything beyond this is not read.
constexpr size_t kMaxBodyBytes = 1u << 20;
// The longest wait for the socket between two checks of the deadline and of the
// send queue.
constexpr auto kMaxPoll = std::chrono::milliseconds(100);

void EnsureCurlGlobal()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The status of an "HTTP/x yyy" line; 0 when there is none.
long StatusOfLine(const std::string& line)
{
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.size() < space + 4) {
        return 0;
    }
    long status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
            return 0;
        }
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* st = static_cast<HttpsSession::State*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response: after an interim one or within an authentication round.
        st->status = StatusOfLine(line);
        st->headersDone = false;
        st->challenges.clear();
        st->location.clear();
    } else if (strncasecmp(line.c_str(), kLocationHeader, std::strlen(kLocationHeader)) == 0) {
        size_t start = std::strlen(kLocationHeader);
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
            ++start;
        }
        st->location.assign(line, start, std::string::npos);
    } else if (line.empty()) {
        if (st->status >= 200) {
            st->headersDone = true;
        }
        if (st->status == kUnauthorized && st->withCredentials && st->sent) {
            // The credentials were refused: the body is not sent once more.
            st->refused = true;
            return 0;
        }
    } else if (strncasecmp(line.c_str(), kChallengeHeader, std::strlen(kChallengeHeader)) == 0) {
        size_t start = std::strlen(kChallengeHeader);
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
            ++start;
        }
        st->challenges.append(line, start, std::string::npos);
        st->challenges.push_back('\n');
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* st = static_cast<HttpsSession::State*>(user);
    const size_t n = size * count;
    // The text of each piece counts up to its first zero byte.
    const void* zero = std::memchr(data, 0, n);
    const size_t text = zero ? static_cast<size_t>(static_cast<const char*>(zero) - data) : n;
    if (st->body.size() + text > kMaxBodyBytes) {
        st->bodyCut = true;
        return 0; // stops the transfer; what was read stands
    }
    st->body.append(data, text);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto* st = static_cast<HttpsSession::State*>(user);
    st->uploaded = std::max(st->uploaded, ulnow);
    if (!st->sent && st->size > 0 && ulnow >= static_cast<curl_off_t>(st->size)) {
        if (st->onSent != nullptr) {
            st->onSent(st->context);
        }
        st->sent = true;
        st->sentAt = Clock::now();
    }
    return 0;
}

// Keeps the connection's socket, whose send queue shows the printer taking the body.
int OnSocket(void* user, curl_socket_t fd, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN) {
        static_cast<HttpsSession::State*>(user)->socket = fd;
    }
    return CURL_SOCKOPT_OK;
}

long CurlAuthFor(uint32_t scheme)
{
    switch (scheme) {
    case VIREON_HTTPS_NEGOTIATE:
        return static_cast<long>(CURLAUTH_NEGOTIATE);
    case VIREON_HTTPS_NTLM:
        return static_cast<long>(CURLAUTH_NTLM);
    case VIREON_HTTPS_DIGEST:
        return static_cast<long>(CURLAUTH_DIGEST);
    default:
        return 0;
    }
}

// The first failure of a series of option settings.
struct FirstError {
    CURLcode rc = CURLE_OK;
    void operator()(CURLcode r)
    {
        if (rc == CURLE_OK && r != CURLE_OK) {
            rc = r;
        }
    }
};

} // namespace

size_t HttpsSession::ReadHeaderLine(State& state, const char* line, size_t size)
{
    return OnHeader(const_cast<char*>(line), 1, size, &state);
}

std::unique_ptr<HttpsSession> HttpsSession::Open(const VireonHttpsRequest& request, int* step, int* error)
{
    auto fail = [&](int failedStep, CURLcode rc) {
        *step = failedStep;
        *error = static_cast<int>(rc);
        return std::unique_ptr<HttpsSession>();
    };
    if (request.host == nullptr || request.path == nullptr || (request.body == nullptr && request.size != 0)) {
        return fail(VIREON_HTTPS_OPEN, CURLE_BAD_FUNCTION_ARGUMENT);
    }
    EnsureCurlGlobal();
    std::unique_ptr<HttpsSession> s(new HttpsSession());
    s->curl_.reset(curl_easy_init());
    s->multi_.reset(curl_multi_init());
    if (!s->curl_ || !s->multi_) {
        return fail(VIREON_HTTPS_OPEN, CURLE_FAILED_INIT);
    }
    CURL* h = s->curl_.get();
    State* st = &s->state_;
    FirstError set;
    set(curl_easy_setopt(h, CURLOPT_USERAGENT, request.agent != nullptr ? request.agent : ""));
    set(curl_easy_setopt(h, CURLOPT_PROXY, "")); // no proxy, whatever the environment says
    set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, s->errorText_));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
    if (set.rc != CURLE_OK) {
        return fail(VIREON_HTTPS_OPEN, set.rc);
    }

    // The exchange keeps to the limit of each step itself (Run); curl bounds the
    // three steps before the body too: resolving, connecting and the handshake.
    s->limit_ = std::chrono::milliseconds(request.timeLimitMs);
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 3L * static_cast<long>(request.timeLimitMs)));
    if (set.rc != CURLE_OK) {
        return fail(VIREON_HTTPS_TIMEOUTS, set.rc);
    }

    // The host goes into the URL as a host part only, so no text of it can change
    // the scheme, port or path. The URL's path is the request target as well: a
    // Digest answer names the URL's path as the request's URI.
    const std::string host = request.host;
    {
        std::string hostPart = host;
        if (hostPart.find(':') != std::string::npos && hostPart.front() != '[') {
            hostPart = "[" + hostPart + "]";
        }
        s->url_.reset(curl_url());
        CURLU* url = s->url_.get();
        const bool ok = url != nullptr && !host.empty() &&
                        curl_url_set(url, CURLUPART_SCHEME, "https", 0) == CURLUE_OK &&
                        curl_url_set(url, CURLUPART_HOST, hostPart.c_str(), 0) == CURLUE_OK &&
                        curl_url_set(url, CURLUPART_PORT, "443", 0) == CURLUE_OK &&
                        curl_url_set(url, CURLUPART_PATH, request.path, 0) == CURLUE_OK &&
                        curl_easy_setopt(h, CURLOPT_CURLU, url) == CURLE_OK;
        if (!ok) {
            return fail(VIREON_HTTPS_CONNECT, CURLE_URL_MALFORMAT);
        }
    }

    // curl would add headers of its own that the printer never sees otherwise.
    curl_slist* list = curl_slist_append(nullptr, "Accept:");
    s->headers_.reset(list);
    if (list != nullptr) {
        list = curl_slist_append(list, "Expect:");
    }
    if (list != nullptr) {
        const bool extra = request.header != nullptr && *request.header != '\0';
        list = curl_slist_append(list, extra ? request.header : "Content-Type:");
    }
    if (list == nullptr) {
        return fail(VIREON_HTTPS_OPEN_REQUEST, CURLE_OUT_OF_MEMORY);
    }
    s->size_ = request.size;
    set(curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    set(curl_easy_setopt(h, CURLOPT_POST, 1L));
    set(curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.size != 0 ? request.body : ""));
    set(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size)));
    set(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "Post"));
    set(curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, request.path));
    set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, s->headers_.get()));
    set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader));
    set(curl_easy_setopt(h, CURLOPT_HEADERDATA, st));
    set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, st));
    set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress));
    set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, st));
    set(curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, OnSocket));
    set(curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, st));
    if (set.rc != CURLE_OK) {
        return fail(VIREON_HTTPS_OPEN_REQUEST, set.rc);
    }

    const bool relax = request.relaxChecks != 0;
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, relax ? 0L : 1L));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, relax ? 0L : 2L));
    if (request.caFile != nullptr && *request.caFile != '\0') {
        set(curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile));
    }
    if (set.rc != CURLE_OK) {
        return fail(VIREON_HTTPS_SET_OPTION, set.rc);
    }
    *step = VIREON_HTTPS_OK;
    *error = 0;
    return s;
}

HttpsSession::~HttpsSession() = default;

int HttpsSession::SetCredentials(uint32_t scheme, const char* user, const char* password, int* error)
{
    CURL* h = curl_.get();
    const long curlScheme = CurlAuthFor(scheme);
    FirstError set;
    if (curlScheme == 0) {
        set(CURLE_NOT_BUILT_IN);
    }
    set(curl_easy_setopt(h, CURLOPT_HTTPAUTH, curlScheme));
    set(curl_easy_setopt(h, CURLOPT_USERNAME, user != nullptr ? user : ""));
    set(curl_easy_setopt(h, CURLOPT_PASSWORD, password != nullptr ? password : ""));
    *error = static_cast<int>(set.rc);
    if (set.rc != CURLE_OK) {
        return VIREON_HTTPS_SET_CREDENTIALS;
    }
    withCredentials_ = true;
    return VIREON_HTTPS_OK;
}

namespace {

// What shows that a request still moves: each step that curl has reached, the
// bytes handed to the socket and what is left in the socket's send queue.
struct Progress {
    bool resolved = false;
    bool connected = false;
    bool secured = false;
    curl_off_t uploaded = 0;
    uint64_t queued = UINT64_MAX;

    // Reads the handle's state; true when something moved since the last call.
    // The send queue counts only while it shrinks: the printer takes the body.
    bool Update(CURL* h, curl_off_t nowUploaded, curl_socket_t fd)
    {
        curl_off_t at = 0;
        bool moved = false;
        auto reached = [&](CURLINFO info, bool& step) {
            if (!step && curl_easy_getinfo(h, info, &at) == CURLE_OK && at > 0) {
                step = true;
                moved = true;
            }
        };
        reached(CURLINFO_NAMELOOKUP_TIME_T, resolved);
        reached(CURLINFO_CONNECT_TIME_T, connected);
        reached(CURLINFO_APPCONNECT_TIME_T, secured);
        if (nowUploaded > uploaded) {
            uploaded = nowUploaded;
            moved = true;
        }
        uint64_t left = 0;
        if (fd != CURL_SOCKET_BAD && platform::UnacknowledgedBytes(static_cast<int>(fd), &left)) {
            if (left < queued && queued != UINT64_MAX) {
                moved = true;
            }
            queued = left;
        }
        return moved;
    }
};

} // namespace

CURLcode HttpsSession::Run()
{
    CURLM* m = multi_.get();
    CURL* h = curl_.get();
    if (curl_multi_add_handle(m, h) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    // Each step (resolving, connecting, the TLS handshake, sending the body) fails
    // only when it makes no progress for the limit, however long the whole takes
    // while bytes move. The answer, a short text, is then due within the limit of
    // the moment the printer took the last of the body.
    Progress progress;
    Clock::time_point moved = Clock::now();
    CURLcode result = CURLE_OPERATION_TIMEDOUT;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                    result = msg->data.result;
                }
            }
            break;
        }
        const Clock::time_point now = Clock::now();
        if (progress.Update(h, state_.uploaded, state_.socket)) {
            moved = now;
        }
        const Clock::time_point deadline = (state_.sent ? std::max(state_.sentAt, moved) : moved) + limit_;
        if (now >= deadline) {
            break;
        }
        const auto wait = std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now), kMaxPoll);
        curl_multi_poll(m, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    curl_multi_remove_handle(m, h);
    return result;
}

void HttpsSession::Exchange(VireonHttpsSentFn onSent, void* context, VireonHttpsResponse* response)
{
    const curl_socket_t socket = state_.socket;
    state_ = State{};
    state_.socket = socket;
    state_.size = size_;
    state_.onSent = onSent;
    state_.context = context;
    state_.withCredentials = withCredentials_;

    errorText_[0] = '\0';
    const CURLcode result = Run();
    if (result == CURLE_OK) {
        message_.clear();
    } else {
        message_ = errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(result);
    }
    long code = 0;
    long requestBytes = 0;
    curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &code);
    curl_easy_getinfo(curl_.get(), CURLINFO_REQUEST_SIZE, &requestBytes);
    if (state_.refused) {
        code = kUnauthorized;
    }

    *response = VireonHttpsResponse{};
    response->error = static_cast<int>(result);
    response->challenges = state_.challenges.c_str();
    response->body = state_.body.c_str();
    response->message = message_.c_str();
    response->location = state_.location.c_str();
    const bool responded = result == CURLE_OK || (state_.headersDone && code != 0);
    if (!responded) {
        const bool requestSent = requestBytes > 0 && state_.uploaded >= static_cast<curl_off_t>(size_);
        response->step = requestSent ? VIREON_HTTPS_RECEIVE : VIREON_HTTPS_SEND;
        return;
    }
    if (code <= 0) {
        response->step = VIREON_HTTPS_QUERY_HEADERS;
        return;
    }
    response->status = static_cast<uint32_t>(code);
    response->step = result == CURLE_OK || state_.refused ? VIREON_HTTPS_OK : VIREON_HTTPS_READ_DATA;
    if (response->step == VIREON_HTTPS_OK) {
        response->error = 0;
    }
}

} // namespace vireonhttps
