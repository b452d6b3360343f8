// The exported functions: each one hands its arguments to the session and lets
// no exception out of the library.
#include "vireonhttps/VireonHttps.h"

#include <curl/curl.h>

#include "vireonhttps/HttpsSession.h"

// Wraps the C++ session so that C callers hold only an opaque handle; deleting the wrapper
// destroys the session through its unique_ptr.
struct VireonHttpsSession {
    std::unique_ptr<vireonhttps::HttpsSession> session;
};

extern "C" {

VIREONHTTPS_API int vireon_https_open(const VireonHttpsRequest* request, VireonHttpsSession** session, int* error)
{
    // The error pointer is optional: when it is null, codes are written to this local and dropped.
    int ignored = 0;
    int* err = error != nullptr ? error : &ignored;
    if (session == nullptr) {
        *err = CURLE_BAD_FUNCTION_ARGUMENT;
        return VIREON_HTTPS_OPEN;
    }
    *session = nullptr;
    // By this point *session is already null, so every failure below leaves the caller without a
    // handle.
    if (request == nullptr) {
        *err = CURLE_BAD_FUNCTION_ARGUMENT;
        return VIREON_HTTPS_OPEN;
    }
    try {
        int step = VIREON_HTTPS_OPEN;
        // On failure, Open writes both the failed step and the curl code; step keeps
        // VIREON_HTTPS_OPEN only when Open returns before setting it.
        auto opened = vireonhttps::HttpsSession::Open(*request, &step, err);
        if (!opened) {
            return step;
        }
        *session = new VireonHttpsSession{std::move(opened)};
        return VIREON_HTTPS_OK;
    } catch (...) {
        *err = CURLE_OUT_OF_MEMORY;
        // Any exception, including a failed new, is reported as out of memory at the open step,
        // and the opened session is destroyed.
        return VIREON_HTTPS_OPEN;
    }
}

VIREONHTTPS_API int vireon_https_set_credentials(VireonHttpsSession* session, uint32_t scheme, const char* user,
                                                 const char* password, int* error)
{
    int ignored = 0;
    int* err = error != nullptr ? error : &ignored;
    if (session == nullptr) {
        *err = CURLE_BAD_FUNCTION_ARGUMENT;
        return VIREON_HTTPS_SET_CREDENTIALS;
    }
    try {
        return session->session->SetCredentials(scheme, user, password, err);
    } catch (...) {
        *err = CURLE_OUT_OF_MEMORY;
        return VIREON_HTTPS_SET_CREDENTIALS;
    }
}

VIREONHTTPS_API void vireon_https_exchange(VireonHttpsSession* session, VireonHttpsSentFn onSent, void* context,
                                           VireonHttpsResponse* response)
{
    if (response == nullptr) {
        return;
    }
    *response = VireonHttpsResponse{};
    // The text fields start as empty strings, so a caller can read them even after an early
    // return.
    response->challenges = "";
    response->body = "";
    response->message = "";
    response->location = "";
    if (session == nullptr) {
        response->step = VIREON_HTTPS_SEND;
        response->error = CURLE_BAD_FUNCTION_ARGUMENT;
        return;
    }
    try {
        session->session->Exchange(onSent, context, response);
    } catch (...) {
        *response = VireonHttpsResponse{};
        response->challenges = "";
        response->body = "";
        response->message = "";
        response->location = "";
        response->step = VIREON_HTTPS_SEND;
        response->error = CURLE_OUT_OF_MEMORY;
    }
}

// Deleting null does nothing, so a null session is ignored here.
VIREONHTTPS_API void vireon_https_close(VireonHttpsSession* session) { delete session; }

} // extern "C"
