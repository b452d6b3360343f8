#pragma once
// One request of the HTTPS client on libcurl: the handle, its URL and headers, and
// the exchanges of the request with the server. The handle lives as long as the
// session, so what a 401 taught it (a Digest nonce, an NTLM connection) serves the
// exchange with credentials that follows.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "vireonhttps/VireonHttps.h"

namespace vireonhttps {

class HttpsSession {
public:
    // The session, or null with the failed step and the error code.
    static std::unique_ptr<HttpsSession> Open(const VireonHttpsRequest& request, int* step, int* error);
    ~HttpsSession();
    HttpsSession(const HttpsSession&) = delete;
    HttpsSession& operator=(const HttpsSession&) = delete;

    int SetCredentials(uint32_t scheme, const char* user, const char* password, int* error);
    void Exchange(VireonHttpsSentFn onSent, void* context, VireonHttpsResponse* response);

    // What one exchange saw; the curl callbacks fill it.
    struct State {
        using TimePoint = std::chrono::steady_clock::time_point;
        uint32_t size = 0;
        VireonHttpsSentFn onSent = nullptr;
        void* context = nullptr;
        bool withCredentials = false;
        curl_off_t uploaded = 0;
        bool sent = false; // the body went out whole and onSent has returned
        TimePoint sentAt{};
        long status = 0;          // of the response being read
        bool headersDone = false; // the final response's header block is complete
        bool refused = false;     // a 401 to the request with credentials
        bool bodyCut = false;
        // The socket of the connection curl opened last; kept across exchanges,
        // since a connection that stays open serves the next one.
        curl_socket_t socket = CURL_SOCKET_BAD;
        std::string challenges;
        std::string location;
        std::string body;
    };

    // One line of a response's header block into `state`, as curl hands it over
    // (the fuzz target of the header reader calls it without a server).
    static size_t ReadHeaderLine(State& state, const char* line, size_t size);

private:
    HttpsSession() = default;
    // Runs the transfer until it ends or a step makes no progress within the
    // limit; the transfer's result.
    CURLcode Run();

    struct CurlDeleter {
        void operator()(CURL* h) const { curl_easy_cleanup(h); }
    };
    struct MultiDeleter {
        void operator()(CURLM* m) const { curl_multi_cleanup(m); }
    };
    struct UrlDeleter {
        void operator()(CURLU* u) const { curl_url_cleanup(u); }
    };
    struct SlistDeleter {
        void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    };

    // Declared in the order they may be released: the handle goes before what it uses.
    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::unique_ptr<curl_slist, SlistDeleter> headers_;
    std::unique_ptr<CURLU, UrlDeleter> url_;
    std::unique_ptr<CURL, CurlDeleter> curl_;
    uint32_t size_ = 0;
    std::chrono::milliseconds limit_{0};
    bool withCredentials_ = false;
    State state_;
    char errorText_[CURL_ERROR_SIZE] = {}; // curl's text of the last failure
    std::string message_;
};

} // namespace vireonhttps
