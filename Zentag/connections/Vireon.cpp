#include "connections/Vireon.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "frontend/ConsoleWriter.h"
#include "frontend/DebugLog.h"
#include "frontend/PrinterQueueUtils.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

namespace {

constexpr uint32_t kHttpOk = 200;
constexpr uint32_t kHttpUnauthorized = 401;
constexpr int kAttempts = 3;
constexpr uint32_t kResendPauseMs = 5000;
constexpr uint32_t kFinishStepMs = 100;
// A management answer is a short JSON text; anything beyond this is not read.
constexpr size_t kMaxBodyBytes = 1u << 20;

void EnsureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

template <class F>
struct ScopeExit {
    F f;
    ~ScopeExit() { f(); }
};
template <class F>
ScopeExit(F) -> ScopeExit<F>;

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// What one perform of the request saw of the final response.
struct Exchange {
    uint32_t size = 0;                 // request body size
    bool pauseBeforeResponse = false;  // the resend after a 401 of a large body
    bool paused = false;
    curl_off_t uploaded = 0;
    bool headersDone = false;  // the final response's header block is complete
    bool bodyCut = false;
    std::vector<std::string> wwwAuthenticate;
    std::string body;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after an interim one or an authentication round).
        ex->headersDone = false;
        ex->wwwAuthenticate.clear();
    } else if (line.empty()) {
        ex->headersDone = true;
    } else {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && EqualsNoCase(line.substr(0, colon), "WWW-Authenticate")) {
            size_t start = colon + 1;
            while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
                ++start;
            }
            ex->wwwAuthenticate.push_back(line.substr(start));
        }
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    // The text of each piece counts up to its first zero byte.
    const void* zero = std::memchr(data, 0, n);
    const size_t text = zero ? static_cast<size_t>(static_cast<const char*>(zero) - data) : n;
    if (ex->body.size() + text > kMaxBodyBytes) {
        ex->bodyCut = true;
        return 0;  // stops the transfer; what was read stands
    }
    ex->body.append(data, text);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto* ex = static_cast<Exchange*>(user);
    ex->uploaded = std::max(ex->uploaded, ulnow);
    if (ex->pauseBeforeResponse && !ex->paused && ex->size > 0 &&
        ulnow >= static_cast<curl_off_t>(ex->size)) {
        // Give the printer time between the resent body and its answer.
        ex->paused = true;
        platform::SleepMs(kResendPauseMs);
    }
    return 0;
}

long CurlAuthFor(uint32_t scheme) {
    switch (scheme) {
        case AuthScheme::Negotiate: return static_cast<long>(CURLAUTH_NEGOTIATE);
        case AuthScheme::Ntlm: return static_cast<long>(CURLAUTH_NTLM);
        case AuthScheme::Digest: return static_cast<long>(CURLAUTH_DIGEST);
        default: return 0;  // Passport: not available here
    }
}

}  // namespace

Vireon::Vireon(std::string target, std::string password, bool lan) {
    if (lan) {
        host_ = std::move(target);
    } else {
        std::string port;
        if (GetPortNameFromPrinterName(target, port) && IsStandardTcpIpPort(port)) {
            std::string address;
            GetIpAddressFromPortName(port, address);
            host_ = address;
        }
    }
    if (!password.empty()) {
        password_ = std::move(password);
    }
}

Vireon::~Vireon() {
    StopProgress();
}

int Vireon::GetHttpHead(int kind, std::string* method, std::string* header) {
    if (kind != 1 || method == nullptr || header == nullptr) {
        return -1;
    }
    *method = "Post";
    *header = "Content-Type:application/octet-stream";
    return 1;
}

uint32_t Vireon::choose_auth_scheme(uint32_t offered) {
    for (uint32_t scheme : {AuthScheme::Negotiate, AuthScheme::Ntlm, AuthScheme::Passport,
                            AuthScheme::Digest}) {
        if ((offered & scheme) != 0) {
            return scheme;
        }
    }
    return 0;
}

uint32_t Vireon::TimeLimitMs(uint32_t size) {
    return (size / 50000u + 5u) * 1000u;
}

uint32_t Vireon::ProgressStepMs(uint32_t timeLimitMs) {
    return static_cast<uint32_t>((static_cast<uint64_t>(timeLimitMs) + 5000u) / 100u);
}

uint32_t Vireon::OfferedSchemes(const std::vector<std::string>& wwwAuthenticate) {
    uint32_t offered = 0;
    for (const std::string& value : wwwAuthenticate) {
        const size_t end = value.find_first_of(" \t,");
        const std::string token = value.substr(0, end);
        if (EqualsNoCase(token, "Basic")) {
            offered |= AuthScheme::Basic;
        } else if (EqualsNoCase(token, "NTLM")) {
            offered |= AuthScheme::Ntlm;
        } else if (EqualsNoCase(token, "Passport1.4")) {
            offered |= AuthScheme::Passport;
        } else if (EqualsNoCase(token, "Digest")) {
            offered |= AuthScheme::Digest;
        } else if (EqualsNoCase(token, "Negotiate")) {
            offered |= AuthScheme::Negotiate;
        }
    }
    return offered;
}

std::string Vireon::ModelCodeInquiry() {
    return std::string("\x1b%-12345X@PJL\r\n@PJL INQUIRE TVMODELCODE\r\n\x1b%-12345X");
}

bool Vireon::StartProgress(uint32_t stepMs) {
    StopProgress();
    stop_ = false;
    percent_ = 0;
    try {
        progressThread_ = std::thread(&Vireon::ProgressLoop, this, stepMs);
    } catch (...) {
        return false;
    }
    return true;
}

void Vireon::StopProgress() {
    if (!progressThread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stop_ = true;
    }
    stopWake_.notify_all();
    progressThread_.join();
}

void Vireon::ProgressLoop(uint32_t stepMs) {
    const CConsoleWriter console;
    const auto wait = std::chrono::milliseconds(platform::RealWaitMs(stepMs));
    percent_ = 0;
    for (;;) {
        console.PrintProgress(percent_.load(), false);
        {
            std::unique_lock<std::mutex> lock(stopMutex_);
            if (stopWake_.wait_for(lock, wait, [this] { return stop_.load(); })) {
                return;
            }
        }
        if (percent_.load() >= 99) {
            return;
        }
        ++percent_;
    }
}

void Vireon::FinishProgress(bool success) {
    StopProgress();
    const CConsoleWriter console;
    if (!success) {
        console.PrintProgress(percent_.load(), true);
        return;
    }
    for (uint32_t p = percent_.load(); p <= 99; p += 2) {
        console.PrintProgress(p, false);
        platform::SleepMs(kFinishStepMs);
    }
    console.PrintProgress(100, true);
}

bool Vireon::SendHttpRequest(int kind, std::string host, std::string path, std::string user,
                             std::string password, const void* data, uint32_t size,
                             uint32_t* httpStatus, std::string* body) {
    if (httpStatus == nullptr || body == nullptr || (data == nullptr && size != 0)) {
        return false;
    }
    const char* hostText = host.c_str();

    // Declared first so that it runs after the handles below are closed.
    bool progressStarted = false;
    bool succeeded = false;
    ScopeExit finishProgress{[&] {
        if (progressStarted) {
            FinishProgress(succeeded);
        }
    }};

    EnsureCurlGlobal();
    CurlPtr curl(curl_easy_init());
    if (!curl) {
        WriteDebugLog("*ERR -  WinHttpOpen %d (%s)\n", static_cast<int>(CURLE_FAILED_INIT), hostText);
        return false;
    }
    CURL* h = curl.get();
    CURLcode rc = CURLE_OK;
    auto set = [&rc](CURLcode r) {
        if (rc == CURLE_OK && r != CURLE_OK) {
            rc = r;
        }
    };
    set(curl_easy_setopt(h, CURLOPT_USERAGENT, kAgentName));
    set(curl_easy_setopt(h, CURLOPT_PROXY, ""));  // no proxy, whatever the environment says
    set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
    if (rc != CURLE_OK) {
        WriteDebugLog("*ERR -  WinHttpOpen %d (%s)\n", static_cast<int>(rc), hostText);
        return false;
    }

    // Resolve and connect are bounded by the connect time-out; sending and
    // receiving end when no byte moves for the whole limit.
    const uint32_t limitMs = TimeLimitMs(size);
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(platform::RealWaitMs(limitMs))));
    set(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(platform::RealWaitMs(limitMs) / 1000))));
    if (rc != CURLE_OK) {
        WriteDebugLog("*ERR -  WinHttpSetTimeouts %d (%s)\n", static_cast<int>(rc), hostText);
        return false;
    }

    // The host goes into the URL as a host part only, so no text of it can
    // change the scheme, port or path. The URL's path is the request target as
    // well: a Digest answer names the URL's path as the request's URI.
    CurlUrlPtr url(curl_url());
    {
        std::string hostPart = host;
        if (hostPart.find(':') != std::string::npos && hostPart.front() != '[') {
            hostPart = "[" + hostPart + "]";
        }
        bool ok = url && !host.empty() &&
                  curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0) == CURLUE_OK &&
                  curl_url_set(url.get(), CURLUPART_HOST, hostPart.c_str(), 0) == CURLUE_OK &&
                  curl_url_set(url.get(), CURLUPART_PORT, "443", 0) == CURLUE_OK &&
                  curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK;
        if (ok) {
            ok = curl_easy_setopt(h, CURLOPT_CURLU, url.get()) == CURLE_OK;
        }
        if (!ok) {
            WriteDebugLog("*ERR -  WinHttpConnect %d (%s)\n", static_cast<int>(CURLE_URL_MALFORMAT),
                          hostText);
            return false;
        }
    }

    std::string method;
    std::string header;
    GetHttpHead(kind, &method, &header);
    // curl would add headers of its own that the printer never sees otherwise.
    curl_slist* list = curl_slist_append(nullptr, "Accept:");
    SlistPtr headers(list);
    if (list != nullptr) {
        list = curl_slist_append(list, "Expect:");
    }
    if (list != nullptr) {
        list = curl_slist_append(list, header.empty() ? "Content-Type:" : header.c_str());
    }
    if (list == nullptr) {
        WriteDebugLog("*ERR -  WinHttpOpenRequest %d (%s)\n", static_cast<int>(CURLE_OUT_OF_MEMORY),
                      hostText);
        return false;
    }
    Exchange ex;
    ex.size = size;
    set(curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    set(curl_easy_setopt(h, CURLOPT_POST, 1L));
    set(curl_easy_setopt(h, CURLOPT_POSTFIELDS, size != 0 ? data : ""));
    set(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size)));
    set(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "Post"));
    set(curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, path.c_str()));
    set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader));
    set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex));
    set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex));
    set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress));
    set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex));
    if (rc != CURLE_OK) {
        WriteDebugLog("*ERR -  WinHttpOpenRequest %d (%s)\n", static_cast<int>(rc), hostText);
        return false;
    }

    // Certificates are verified unless the user's key relaxes the checks; a CA
    // file named there is trusted beside the system's authorities.
    {
        std::string caFile;
        uint32_t relax = 0;
        platform::Registry::ReadString(platform::Hive::CurrentUser, kProgramRegistryKey,
                                       kCaFileValue, caFile);
        platform::Registry::ReadDword(platform::Hive::CurrentUser, kProgramRegistryKey,
                                      kRelaxChecksValue, relax);
        set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, relax != 0 ? 0L : 1L));
        set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, relax != 0 ? 0L : 2L));
        if (!caFile.empty()) {
            set(curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str()));
        }
        if (rc != CURLE_OK) {
            WriteDebugLog("*ERR -  WinHttpSetOption %d (%s)\n", static_cast<int>(rc), hostText);
            return false;
        }
    }

    if (size > kProgressThreshold) {
        progressStarted = StartProgress(ProgressStepMs(limitMs));
    }

    int attemptsLeft = kAttempts;
    uint32_t previousStatus = 0;
    for (;;) {
        ex.pauseBeforeResponse = size > kProgressThreshold && previousStatus == kHttpUnauthorized;
        ex.paused = false;
        ex.uploaded = 0;
        ex.headersDone = false;
        ex.bodyCut = false;
        ex.wwwAuthenticate.clear();
        ex.body.clear();

        const CURLcode result = curl_easy_perform(h);
        long code = 0;
        long requestBytes = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestBytes);
        const bool responded = result == CURLE_OK || (ex.headersDone && code != 0);

        if (!responded) {
            const bool requestSent =
                requestBytes > 0 && ex.uploaded >= static_cast<curl_off_t>(size);
            if (requestSent) {
                WriteDebugLog("*ERR -  WinHttpReceiveResponse %d (%s)\n", static_cast<int>(result),
                              hostText);
                return false;
            }
            if (--attemptsLeft == 0) {
                WriteDebugLog("*ERR -  WinHttpSendRequest %d (%s)\n", static_cast<int>(result),
                              hostText);
                return false;
            }
            continue;
        }
        if (code <= 0) {
            if (--attemptsLeft == 0) {
                WriteDebugLog("*ERR -  WinHttpQueryHeaders %d (%s)\n", static_cast<int>(result),
                              hostText);
                return false;
            }
            continue;
        }

        const auto status = static_cast<uint32_t>(code);
        if (status == kHttpOk) {
            WriteDebugLog("* The resource was successfully retrieved.\n");
            *httpStatus = kHttpOk;
            if (result != CURLE_OK) {
                WriteDebugLog("*ERR -  WinHttpReadData %d (%s)\n", static_cast<int>(result), hostText);
            }
            body->append(ex.body);
            succeeded = true;
            return true;
        }
        if (status == kHttpUnauthorized) {
            if (previousStatus == kHttpUnauthorized) {
                WriteDebugLog("*ERR -  Two consecutive 401 UserName or Password Error(%s)\n",
                              hostText);
                return false;
            }
            const uint32_t offered = OfferedSchemes(ex.wwwAuthenticate);
            if (ex.wwwAuthenticate.empty()) {
                WriteDebugLog("*ERR -  WinHttpQueryAuthSchemes %d (%s)\n",
                              static_cast<int>(CURLE_LOGIN_DENIED), hostText);
                return false;
            }
            const uint32_t scheme = choose_auth_scheme(offered);
            if (scheme == 0) {
                WriteDebugLog("*ERR -  choose_auth_scheme %d \n", 0);
                return false;
            }
            const long curlScheme = CurlAuthFor(scheme);
            CURLcode cred = curlScheme == 0 ? CURLE_NOT_BUILT_IN : CURLE_OK;
            if (cred == CURLE_OK) {
                cred = curl_easy_setopt(h, CURLOPT_HTTPAUTH, curlScheme);
            }
            if (cred == CURLE_OK) {
                cred = curl_easy_setopt(h, CURLOPT_USERNAME, user.c_str());
            }
            if (cred == CURLE_OK) {
                cred = curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
            }
            if (cred != CURLE_OK) {
                WriteDebugLog("*ERR -  WinHttpSetCredentials %d (%s)\n", static_cast<int>(cred),
                              hostText);
                return false;
            }
            previousStatus = kHttpUnauthorized;
            *httpStatus = kHttpUnauthorized;
            continue;
        }
        WriteDebugLog("*ERR -   The status code does not indicate success: %d (%s)\n",
                      static_cast<int>(status), hostText);
        *httpStatus = status;
        succeeded = true;
        return true;
    }
}

int32_t Vireon::Send(int pathKind, int headKind, const void* data, uint32_t size) {
    const std::string path = pathKind == 1 ? kPjlPath : kFirmwarePath;
    uint32_t status = 0;
    std::string body;
    if (!SendHttpRequest(headKind, host_, path, userName_, password_, data, size, &status, &body)) {
        return 301;
    }
    return GetHttpRequestCode(status, body);
}

int32_t Vireon::InquireModelCode() {
    if (modelCodeResult_ != 0) {
        return modelCodeResult_;
    }
    const std::string inquiry = ModelCodeInquiry();
    modelCodeResult_ = Send(1, 1, inquiry.data(), static_cast<uint32_t>(inquiry.size()));
    return modelCodeResult_;
}

int32_t Vireon::GetHttpRequestCode(uint32_t httpStatus, std::string body) {
    if (httpStatus != kHttpOk) {
        return 301;
    }
    std::string value;
    if (!GetResponseStatus(std::move(body), &value)) {
        return 301;
    }
    int number = 0;
    try {
        number = std::stoi(value);
    } catch (const std::invalid_argument&) {
        WriteDebugLog("*ERR - GetHttpRequestCode e = %s", "invalid stoi argument");
        return 301;
    } catch (const std::out_of_range&) {
        WriteDebugLog("*ERR - GetHttpRequestCode e = %s", "stoi argument out of range");
        return 301;
    }
    if (number == 0) {
        return -1;
    }
    return number == 5 ? 309 : 301;
}

bool Vireon::GetResponseStatus(std::string body, std::string* value) {
    if (value == nullptr) {
        return false;
    }
    const size_t key = body.find("\"status\"");
    if (key == std::string::npos) {
        return false;
    }
    const size_t colon = body.find(':', key + 8);
    if (colon == std::string::npos) {
        return false;
    }
    // The value ends at the next member or at the end of the object, so a
    // status that is the last member is found too.
    const size_t end = body.find_first_of(",}", colon + 1);
    if (end == std::string::npos) {
        return false;
    }
    std::string text;
    for (size_t i = colon + 1; i < end; ++i) {
        if (body[i] != ' ' && body[i] != '\t') {
            text.push_back(body[i]);
        }
    }
    *value = std::move(text);
    return true;
}

bool Vireon::IsHttpTransfer() {
    return httpTransfer_;
}

bool Vireon::SetHttpTransfer(bool on) {
    httpTransfer_ = on;
    return httpTransfer_;
}

std::string Vireon::GetPassword() {
    return password_;
}
