/*
 * Sends bodies to the printer's HTTPS management interface through a client library bound on first
 * use, and turns the printer's JSON answer into the program's result codes. The constructor fixes
 * the host: either the given LAN address or the address of a printer queue's standard TCP/IP port.
 * SendHttpRequest opens one session and repeats the exchange for transport failures and for a
 * single login challenge. For bodies over kProgressThreshold it runs a thread that advances a
 * console percentage until FinishProgress completes it. Failures go to the debug log and, where
 * the cause is known, are noted for the line on standard error.
 */
#include "connections/Vireon.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "connections/VireonLibrary.h"
#include "common/ConsoleWriter.h"
#include "common/CJsonPtr.h"
#include "common/DebugLog.h"
#include "common/PrinterQueueUtils.h"
#include "common/StringUtils.h"
#include "platform/process/Clock.h"
#include "platform/process/Diagnostic.h"
#include "platform/registry/Registry.h"

namespace {

constexpr uint32_t kHttpOk = 200;
constexpr uint32_t kHttpUnauthorized = 401;
// Three exchange failures at the send or header step end the request; the count is not reset after
// a login.
constexpr int kAttempts = 3;
constexpr uint32_t kResendPauseMs = 5000;
constexpr uint32_t kFinishStepMs = 100;

template <class F>
struct ScopeExit {
    F f;
    // Runs the callable when the scope is left, on every return path.
    ~ScopeExit() { f(); }
};
template <class F>
ScopeExit(F) -> ScopeExit<F>;

// The HTTPS client library's steps as the log names them.
const char* CallOfStep(int step)
{
    switch (step) {
    case VIREON_HTTPS_OPEN:
        return "WinHttpOpen";
    case VIREON_HTTPS_TIMEOUTS:
        return "WinHttpSetTimeouts";
    case VIREON_HTTPS_CONNECT:
        return "WinHttpConnect";
    case VIREON_HTTPS_OPEN_REQUEST:
        return "WinHttpOpenRequest";
    // Any other failing open step is logged as the option call.
    default:
        return "WinHttpSetOption";
    }
}

// A missing library has no error code of the HTTP layer.
constexpr int kNoLibrary = -1;

struct SessionCloser {
    PFN_vireon_https_close close;
    // unique_ptr calls this only for a non-null session.
    void operator()(VireonHttpsSession* session) const { close(session); }
};
using SessionPtr = std::unique_ptr<VireonHttpsSession, SessionCloser>;

// Called by the library once the body has gone out: the printer gets time
// between a resent large body and its answer.
void PauseBeforeAnswer(void* context) noexcept
{
    // context points at SendHttpRequest's pause flag, which is true only when a large body is sent
    // again after a 401; exceptions are swallowed so none leaves the callback into the library.
    if (*static_cast<const bool*>(context)) {
        try {
            platform::SleepMs(kResendPauseMs);
        } catch (...) {
        }
    }
}

std::vector<std::string> Lines(const char* text)
{
    std::vector<std::string> lines;
    std::string line;
    // A null text gives no lines; an empty line between two newlines is kept, and a trailing
    // newline adds none.
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(*p);
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// A text of the printer's as a line shows it: a long one is cut.
std::string Shown(const std::string& value, size_t shown)
{
    if (value.size() <= shown) {
        return EscapeControlCharacters(value);
    }
    size_t cut = shown;
    // UTF-8 continuation bytes have the top bits 10, so backing off over them leaves the cut at a
    // character's first byte; a text longer than 40 bytes whose byte at index 40 continues a
    // character is cut before that character.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
        --cut; // never inside a character
    }
    return EscapeControlCharacters(value.substr(0, cut)) + "...";
}

constexpr size_t kShownStatus = 40;
constexpr size_t kShownLocation = 200;

// What the line on standard error names for a request that failed.
std::string RequestWhat(const std::string& host) { return "HTTPS request to " + host + " port 443"; }

// Keeps the HTTP layer's own text of an exchange that failed (a connection refused,
// a certificate not trusted) for the line on standard error of a run that fails.
// That text may quote the printer's certificate: its control characters are escaped.
void NoteExchangeFailure(const std::string& host, const VireonHttpsResponse& response)
{
    if (response.message != nullptr && *response.message != '\0') {
        platform::NoteCause(RequestWhat(host), EscapeControlCharacters(response.message));
    }
}

// The scheme names of WWW-Authenticate values, for a line that says which ones
// the printer offers.
std::string SchemeNames(const std::vector<std::string>& challenges)
{
    std::string names;
    for (const std::string& value : challenges) {
        // The scheme is the value's first token, ended by a blank, tab or comma; each name is
        // listed once.
        const std::string token = value.substr(0, value.find_first_of(" \t,"));
        if (token.empty() || names.find(token) != std::string::npos) {
            continue;
        }
        names += names.empty() ? token : ", " + token;
    }
    return EscapeControlCharacters(names);
}

} // namespace

Vireon::Vireon(std::string target, std::string password, bool lan, std::string libraryPath)
    : libraryPath_(std::move(libraryPath))
{
    // On a LAN the target is already the host; otherwise it names a printer queue, and host_ is
    // set only when that queue's port is a standard TCP/IP port.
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
    // An empty password leaves password_ as it was.
    if (!password.empty()) {
        password_ = std::move(password);
    }
}

// Joins any progress thread still running, so the thread never outlives the object.
Vireon::~Vireon() { StopProgress(); }

int Vireon::GetHttpHead(int kind, std::string* method, std::string* header)
{
    // Only kind 1 has a head; for any other kind the outputs are untouched, so SendHttpRequest
    // then opens the session with no header.
    if (kind != 1 || method == nullptr || header == nullptr) {
        return -1;
    }
    *method = "Post";
    *header = "Content-Type:application/octet-stream";
    return 1;
}

uint32_t Vireon::choose_auth_scheme(uint32_t offered)
{
    // Preference order is Negotiate, NTLM, Passport, Digest, and Basic is never chosen; for
    // example, Basic|Digest gives Digest and Basic alone gives 0.
    for (uint32_t scheme : {AuthScheme::Negotiate, AuthScheme::Ntlm, AuthScheme::Passport, AuthScheme::Digest}) {
        if ((offered & scheme) != 0) {
            return scheme;
        }
    }
    return 0;
}

// Five seconds plus one second per whole 50,000 bytes: 1,000,000 bytes give (20 + 5) * 1000 =
// 25,000 ms. The largest uint32 size gives 85,904,000 ms, which still fits.
uint32_t Vireon::TimeLimitMs(uint32_t size) { return (size / 50000u + 5u) * 1000u; }

uint32_t Vireon::ProgressStepMs(uint32_t timeLimitMs)
{
    // The step for a count running from 0 to 99 over about the limit plus five seconds: 25,000 ms
    // gives 300 ms. It is computed in 64 bits so adding 5000 to any limit cannot wrap.
    return static_cast<uint32_t>((static_cast<uint64_t>(timeLimitMs) + 5000u) / 100u);
}

uint32_t Vireon::OfferedSchemes(const std::vector<std::string>& wwwAuthenticate)
{
    uint32_t offered = 0;
    for (const std::string& value : wwwAuthenticate) {
        // Tokens are compared without regard to case; unknown schemes add nothing.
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

std::string Vireon::ModelCodeInquiry()
{
    // InquireModelCode sends this text as the body on kPjlPath with head kind 1.
    return std::string("\x1b%-12345X@PJL\r\n@PJL INQUIRE TVMODELCODE\r\n\x1b%-12345X");
}

bool Vireon::StartProgress(uint32_t stepMs)
{
    // A thread left from an earlier request is stopped and joined before stop_ and percent_ are
    // reset for the new one.
    StopProgress();
    stop_ = false;
    percent_ = 0;
    try {
        progressThread_ = std::thread(&Vireon::ProgressLoop, this, stepMs);
    } catch (...) {
        // If the thread cannot be started, the request still goes on, only without progress.
        return false;
    }
    return true;
}

void Vireon::StopProgress()
{
    // Returns at once when no thread runs, so repeated calls join only once.
    if (!progressThread_.joinable()) {
        return;
    }
    {
        // stop_ is set under the mutex so the loop cannot check it and then start waiting after
        // the notification has passed.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stop_ = true;
    }
    stopWake_.notify_all();
    progressThread_.join();
}

void Vireon::ProgressLoop(uint32_t stepMs)
{
    const CConsoleWriter console;
    const auto wait = std::chrono::milliseconds(platform::RealWaitMs(stepMs));
    percent_ = 0;
    for (;;) {
        // Prints the current percent, then waits one step or until StopProgress wakes it.
        console.PrintProgress(percent_.load(), false);
        {
            std::unique_lock<std::mutex> lock(stopMutex_);
            if (stopWake_.wait_for(lock, wait, [this] { return stop_.load(); })) {
                return;
            }
        }
        // The loop stops itself at 99; only FinishProgress prints 100.
        if (percent_.load() >= 99) {
            return;
        }
        ++percent_;
    }
}

void Vireon::FinishProgress(bool success)
{
    // The thread is joined first, so from here on only this call writes progress to the console.
    StopProgress();
    const CConsoleWriter console;
    if (!success) {
        // On failure the percent reached is printed once with the flag set, with no run to 100.
        console.PrintProgress(percent_.load(), true);
        return;
    }
    // Example: ending at 95 prints 95, 97 and 99 at 100 ms steps, then 100 with the closing flag.
    for (uint32_t p = percent_.load(); p <= 99; p += 2) {
        console.PrintProgress(p, false);
        platform::SleepMs(kFinishStepMs);
    }
    console.PrintProgress(100, true);
}

VireonLibrary* Vireon::Library()
{
    // Binds again when no library is held or the last binding failed, using libraryPath_ or the
    // default path; the result is null while binding fails, so a later call retries.
    if (!library_ || !library_->IsBound()) {
        library_ = std::make_unique<VireonLibrary>(libraryPath_.empty() ? VireonLibraryPath() : libraryPath_);
    }
    return library_->IsBound() ? library_.get() : nullptr;
}

namespace {

// The library's session of one request: the head, the time limit and the user's
// certificate settings. Null, logged, when it cannot be opened.
SessionPtr OpenSession(VireonLibrary& library, const char* host, const std::string& path, const std::string& header,
                       const void* data, uint32_t size, uint32_t limitMs)
{
    // Certificates are verified unless the user's key relaxes the checks; a CA
    // file named there is trusted beside the system's authorities.
    std::string caFile;
    uint32_t relax = 0;
    platform::Registry::ReadString(platform::Hive::CurrentUser, kProgramRegistryKey, Vireon::kCaFileValue, caFile);
    platform::Registry::ReadDword(platform::Hive::CurrentUser, kProgramRegistryKey, Vireon::kRelaxChecksValue, relax);

    VireonHttpsRequest request{};
    request.agent = Vireon::kAgentName;
    request.host = host;
    // request keeps pointers into path, header and caFile, all of which outlive the open call
    // below.
    request.path = path.c_str();
    request.header = header.empty() ? nullptr : header.c_str();
    request.body = data;
    request.size = size;
    request.timeLimitMs = static_cast<uint32_t>(platform::RealWaitMs(limitMs));
    // An empty CA path is passed as null, and any non-zero relax value as 1.
    request.caFile = caFile.empty() ? nullptr : caFile.c_str();
    request.relaxChecks = relax != 0 ? 1 : 0;
    VireonHttpsSession* opened = nullptr;
    int error = 0;
    const int openStep = library.open(&request, &opened, &error);
    // The session is wrapped before the result is checked, so one opened on a failing step is
    // still closed.
    SessionPtr session(opened, SessionCloser{library.close});
    if (openStep != VIREON_HTTPS_OK || !session) {
        WriteDebugLog("*ERR -  %s %d (%s)\n", CallOfStep(openStep), error, host);
        return SessionPtr(nullptr, SessionCloser{library.close});
    }
    return session;
}

// Answers a 401 with the credentials for the best scheme the server offers; false,
// logged, when it offers none that is taken or the credentials cannot be set.
bool AnswerChallenge(Vireon& client, VireonLibrary& library, VireonHttpsSession* session,
                     const VireonHttpsResponse& response, const std::string& user, const std::string& password,
                     const char* host)
{
    // response.challenges holds one WWW-Authenticate value per line.
    const std::vector<std::string> challenges = Lines(response.challenges);
    if (challenges.empty()) {
        WriteDebugLog("*ERR -  WinHttpQueryAuthSchemes %d (%s)\n", response.error, host);
        platform::NoteCause(RequestWhat(host), "the printer asks for a login (HTTP 401) and names no scheme");
        return false;
    }
    // The choice goes through the client so that its preference order applies; 0 means no offered
    // scheme is taken.
    const uint32_t scheme = client.choose_auth_scheme(Vireon::OfferedSchemes(challenges));
    if (scheme == 0) {
        WriteDebugLog("*ERR -  choose_auth_scheme %d \n", 0);
        platform::NoteCause(RequestWhat(host), "the printer offers only login schemes the program does not use (" +
                                                   SchemeNames(challenges) + ")");
        return false;
    }
    int error = 0;
    if (library.setCredentials(session, scheme, user.c_str(), password.c_str(), &error) != VIREON_HTTPS_OK) {
        WriteDebugLog("*ERR -  WinHttpSetCredentials %d (%s)\n", error, host);
        platform::NoteCause(RequestWhat(host), "the login scheme the printer asks for cannot be used here (" +
                                                   SchemeNames(challenges) + ")");
        return false;
    }
    return true;
}

// A final answer other than 200; a redirect names where it leads, which is not
// followed: the management interface answers on its own paths only.
void NoteRefusedStatus(const std::string& host, uint32_t status, const char* location)
{
    std::string cause = "the printer answered HTTP " + std::to_string(status);
    // Example: a 302 with a location notes that redirect, the location cut to 200 bytes; a 404
    // notes the status alone.
    if (status >= 300 && status < 400) {
        cause += location != nullptr && *location != '\0' ? ", a redirect to " + Shown(location, kShownLocation)
                                                          : ", a redirect";
        cause += " that is not followed";
    }
    platform::NoteCause(RequestWhat(host), cause);
}

} // namespace

bool Vireon::SendHttpRequest(int kind, std::string host, std::string path, std::string user, std::string password,
                             const void* data, uint32_t size, uint32_t* httpStatus, std::string* body)
{
    // The body pointer may be null only for an empty body.
    if (httpStatus == nullptr || body == nullptr || (data == nullptr && size != 0)) {
        return false;
    }
    const char* hostText = host.c_str();
    const uint32_t limitMs = TimeLimitMs(size);

    // Declared first so that it runs after the session below is closed.
    bool progressStarted = false;
    bool succeeded = false;
    ScopeExit finishProgress{[&] {
        if (progressStarted) {
            FinishProgress(succeeded);
        }
    }};

    VireonLibrary* library = Library();
    if (library == nullptr) {
        WriteDebugLog("*ERR -  WinHttpOpen %d (%s)\n", kNoLibrary, hostText);
        return false;
    }

    std::string method;
    std::string header;
    GetHttpHead(kind, &method, &header);
    // One session serves every exchange below, including resends and the login.
    const SessionPtr session = OpenSession(*library, hostText, path, header, data, size, limitMs);
    if (!session) {
        return false;
    }

    // Only bodies over kProgressThreshold show progress; a thread that fails to start leaves
    // progressStarted false, so FinishProgress does not run.
    if (size > kProgressThreshold) {
        progressStarted = StartProgress(ProgressStepMs(limitMs));
    }

    int attemptsLeft = kAttempts;
    uint32_t previousStatus = 0;
    for (;;) {
        // The pause is requested only when a large body goes out again after a 401.
        bool pause = size > kProgressThreshold && previousStatus == kHttpUnauthorized;
        VireonHttpsResponse response{};
        library->exchange(session.get(), PauseBeforeAnswer, &pause, &response);

        // Send and header-query failures are retried on the same session until the third one; any
        // other failing step ends the request at once.
        if (response.step == VIREON_HTTPS_SEND || response.step == VIREON_HTTPS_QUERY_HEADERS) {
            if (--attemptsLeft == 0) {
                WriteDebugLog(response.step == VIREON_HTTPS_SEND ? "*ERR -  WinHttpSendRequest %d (%s)\n"
                                                                 : "*ERR -  WinHttpQueryHeaders %d (%s)\n",
                              response.error, hostText);
                NoteExchangeFailure(host, response);
                return false;
            }
            continue;
        }
        // A READ_DATA step still carries a status, so it is handled like a complete exchange.
        if (response.step != VIREON_HTTPS_OK && response.step != VIREON_HTTPS_READ_DATA) {
            WriteDebugLog("*ERR -  WinHttpReceiveResponse %d (%s)\n", response.error, hostText);
            NoteExchangeFailure(host, response);
            return false;
        }

        const uint32_t status = response.status;
        if (status == kHttpOk) {
            WriteDebugLog("* The resource was successfully retrieved.\n");
            *httpStatus = kHttpOk;
            // A 200 whose body could not be fully read is still a success, with whatever body the
            // response holds.
            if (response.step == VIREON_HTTPS_READ_DATA) {
                WriteDebugLog("*ERR -  WinHttpReadData %d (%s)\n", response.error, hostText);
            }
            body->append(response.body != nullptr ? response.body : "");
            succeeded = true;
            return true;
        }
        if (status == kHttpUnauthorized) {
            // A second 401 right after answering the challenge means the credentials were refused.
            if (previousStatus == kHttpUnauthorized) {
                WriteDebugLog("*ERR -  Two consecutive 401 UserName or Password Error(%s)\n", hostText);
                platform::NoteCause(RequestWhat(host), "the printer refused the password (HTTP 401 after the login)");
                return false;
            }
            if (!AnswerChallenge(*this, *library, session.get(), response, user, password, hostText)) {
                return false;
            }
            // Remembered so that the resend pauses for a large body and a further 401 ends the
            // loop.
            previousStatus = kHttpUnauthorized;
            *httpStatus = kHttpUnauthorized;
            continue;
        }
        WriteDebugLog("*ERR -   The status code does not indicate success: %d (%s)\n", static_cast<int>(status),
                      hostText);
        NoteRefusedStatus(host, status, response.location);
        *httpStatus = status;
        // The exchange worked, so progress runs to 100 even though the status is not 200; the
        // caller judges the status.
        succeeded = true;
        return true;
    }
}

int32_t Vireon::Send(int pathKind, int headKind, const void* data, uint32_t size)
{
    // pathKind 1 picks the PJL path; any other value picks the firmware path.
    const std::string path = pathKind == 1 ? kPjlPath : kFirmwarePath;
    uint32_t status = 0;
    std::string body;
    if (!SendHttpRequest(headKind, host_, path, userName_, password_, data, size, &status, &body)) {
        return kResultSendFailed;
    }
    return GetHttpRequestCode(status, body);
}

int32_t Vireon::InquireModelCode()
{
    // Any non-zero result, success or failure, is kept and returned without sending again; a 0
    // result is requested again.
    if (modelCodeResult_ != 0) {
        return modelCodeResult_;
    }
    const std::string inquiry = ModelCodeInquiry();
    modelCodeResult_ = Send(1, 1, inquiry.data(), static_cast<uint32_t>(inquiry.size()));
    return modelCodeResult_;
}

int32_t Vireon::GetHttpRequestCode(uint32_t httpStatus, std::string body)
{
    // Any status other than 200, a redirect included, is a send failure.
    if (httpStatus != kHttpOk) {
        return kResultSendFailed;
    }
    std::string value;
    if (!GetResponseStatus(std::move(body), &value)) {
        platform::NoteCause(RequestWhat(host_), "the printer's answer is not a JSON object with a \"status\" member");
        return kResultSendFailed;
    }
    int number = 0;
    try {
        // The value is the member's JSON text: {"status":0} gives 0, a success; {"status":5} gives
        // kResultInitialPasswordNotChanged; {"status":"0"} prints with its quotes and fails here
        // as not a number.
        number = std::stoi(value);
    } catch (const std::invalid_argument&) {
        WriteDebugLog("*ERR - GetHttpRequestCode e = %s", "invalid stoi argument");
        platform::NoteCause(RequestWhat(host_),
                            "the printer's answer has the status " + Shown(value, kShownStatus) + ", not a number");
        return kResultSendFailed;
    } catch (const std::out_of_range&) {
        WriteDebugLog("*ERR - GetHttpRequestCode e = %s", "stoi argument out of range");
        platform::NoteCause(RequestWhat(host_),
                            "the printer's answer has the status " + Shown(value, kShownStatus) + ", out of range");
        return kResultSendFailed;
    }
    if (number == 0) {
        return kResultSuccess;
    }
    platform::NoteCause(RequestWhat(host_), "the printer's answer has the status " + Shown(value, kShownStatus));
    return number == 5 ? kResultInitialPasswordNotChanged : kResultSendFailed;
}

bool Vireon::GetResponseStatus(std::string body, std::string* value)
{
    if (value == nullptr) {
        return false;
    }
    // Only the answer's own member counts, never one of a nested object.
    // The whole body is the object: its terminating zero counts, so nothing may follow.
    const CJsonPtr answer(cJSON_ParseWithLengthOpts(body.c_str(), body.size() + 1, nullptr, 1));
    if (!answer || !cJSON_IsObject(answer.get())) {
        return false;
    }
    // The name is matched case-sensitively, so a member named "Status" is not found.
    const cJSON* status = cJSON_GetObjectItemCaseSensitive(answer.get(), "status");
    if (status == nullptr) {
        return false;
    }
    // The member is printed back as JSON text, so a number, string or object all give a value for
    // stoi to judge.
    const std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(status), &cJSON_free);
    if (!text) {
        return false;
    }
    *value = text.get();
    return true;
}

bool Vireon::IsHttpTransfer() { return httpTransfer_; }

bool Vireon::SetHttpTransfer(bool on)
{
    httpTransfer_ = on;
    return httpTransfer_;
}

std::string Vireon::GetPassword() { return password_; }
