/*
 * The HTTPS client of the printer's management interface (VireonHttps.so in the
 * program folder). The program loads it on the first request that goes over HTTPS,
 * so runs that never use HTTPS never load the TLS stack.
 *
 * A session is one request: one host, one path, one body. It may be exchanged more
 * than once, as the same request again with credentials after a 401; the session
 * keeps what the server said, so a request with credentials goes out with them
 * directly. Strings are copied when a call takes them; the body stays the caller's
 * until the session is closed. No exception leaves the library. Bind the functions
 * by name; the typedefs give their types.
 */
#ifndef VIREONHTTPS_VIREONHTTPS_H
#define VIREONHTTPS_VIREONHTTPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VIREONHTTPS_BUILDING)
#define VIREONHTTPS_API __attribute__((visibility("default")))
#else
#define VIREONHTTPS_API
#endif

/* The step that failed; each has its own line in the program's log. */
enum {
    VIREON_HTTPS_OK = 0,
    VIREON_HTTPS_OPEN = 1,            /* the client handle */
    VIREON_HTTPS_TIMEOUTS = 2,        /* the time limits */
    VIREON_HTTPS_CONNECT = 3,         /* host and port */
    VIREON_HTTPS_OPEN_REQUEST = 4,    /* verb, path and headers */
    VIREON_HTTPS_SET_OPTION = 5,      /* the certificate checks */
    VIREON_HTTPS_SEND = 6,            /* the request did not go out whole */
    VIREON_HTTPS_RECEIVE = 7,         /* it went out, and no whole header block came back */
    VIREON_HTTPS_QUERY_HEADERS = 8,   /* a header block without a status */
    VIREON_HTTPS_READ_DATA = 9,       /* the body ended early; what came stands */
    VIREON_HTTPS_SET_CREDENTIALS = 10 /* the scheme cannot be used here */
};

/* Authentication schemes, as bits. */
enum { VIREON_HTTPS_NTLM = 0x2, VIREON_HTTPS_DIGEST = 0x8, VIREON_HTTPS_NEGOTIATE = 0x10 };

typedef struct VireonHttpsRequest {
    const char* agent;
    const char* host;   /* a name or address; never a URL */
    const char* path;   /* the request target, sent as written */
    const char* header; /* one "Name:value" line sent with every exchange, or null */
    const void* body;
    uint32_t size;
    /* Milliseconds of real time: how long a step may go without progress (see
     * vireon_https_exchange). */
    uint32_t timeLimitMs;
    const char* caFile; /* a CA file trusted beside the system's, or null */
    int relaxChecks;    /* non-zero: authority, name and dates of the certificate unchecked */
} VireonHttpsRequest;

typedef struct VireonHttpsResponse {
    int step;        /* VIREON_HTTPS_OK or the step that failed */
    int error;       /* the HTTP layer's code for that failure */
    uint32_t status; /* the response's status; 0 without a response */
    /* Both valid until the next call on the session: the WWW-Authenticate values
     * of the response, one a line, and the body's text (each piece up to its first
     * zero byte). */
    const char* challenges;
    const char* body;
    /* The HTTP layer's own text for a failed exchange (a refused connection, a
     * certificate that was not trusted), empty otherwise; valid as the two above. */
    const char* message;
    /* The response's Location value (where a redirect leads), empty without one;
     * valid as the three above. */
    const char* location;
} VireonHttpsResponse;

/* Called when the body has gone out whole, before the response is read. Its time
 * does not count against the receive limit. */
typedef void (*VireonHttpsSentFn)(void* context);

typedef struct VireonHttpsSession VireonHttpsSession;

/* Returns VIREON_HTTPS_OK and *session, or the step that failed with *error. */
VIREONHTTPS_API int vireon_https_open(const VireonHttpsRequest* request, VireonHttpsSession** session, int* error);
/* The credentials for one scheme, used from the next exchange on. */
VIREONHTTPS_API int vireon_https_set_credentials(VireonHttpsSession* session, uint32_t scheme, const char* user,
                                                 const char* password, int* error);
/* Sends the request once and reads its response. Each step (resolving, connecting,
 * the TLS handshake, sending the body) fails when it makes no progress for the
 * time limit, never while bytes move; the whole response is due within the limit
 * of the moment the server took the last of the body. When the session has
 * credentials, a 401 to the request with them ends the exchange: it is not sent a
 * third time. */
VIREONHTTPS_API void vireon_https_exchange(VireonHttpsSession* session, VireonHttpsSentFn onSent, void* context,
                                           VireonHttpsResponse* response);
/* Closes the session and clears the password it held. A null session is ignored. */
VIREONHTTPS_API void vireon_https_close(VireonHttpsSession* session);

typedef int (*PFN_vireon_https_open)(const VireonHttpsRequest*, VireonHttpsSession**, int*);
typedef int (*PFN_vireon_https_set_credentials)(VireonHttpsSession*, uint32_t, const char*, const char*, int*);
typedef void (*PFN_vireon_https_exchange)(VireonHttpsSession*, VireonHttpsSentFn, void*, VireonHttpsResponse*);
typedef void (*PFN_vireon_https_close)(VireonHttpsSession*);

#ifdef __cplusplus
}
#endif

#endif
