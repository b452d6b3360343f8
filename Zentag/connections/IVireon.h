#pragma once
// The client of a printer's HTTPS management interface. Main creates one per
// target and deletes it through this interface; the operations borrow it.

#include <cstdint>
#include <string>

// Authentication schemes as the server offers them (a bit set) and as
// choose_auth_scheme answers them (one bit, 0 for none usable).
namespace AuthScheme {
inline constexpr uint32_t Basic = 0x1;
inline constexpr uint32_t Ntlm = 0x2;
inline constexpr uint32_t Passport = 0x4;
inline constexpr uint32_t Digest = 0x8;
inline constexpr uint32_t Negotiate = 0x10;
} // namespace AuthScheme

class IVireon {
public:
    IVireon() = default;
    IVireon(const IVireon&) = delete;
    IVireon& operator=(const IVireon&) = delete;
    virtual ~IVireon() = default;

    // Kind 1: method "Post" and the octet-stream content-type header, returns 1;
    // any other kind changes nothing and returns -1.
    virtual int GetHttpHead(int kind, std::string* method, std::string* header) = 0;
    // The first usable scheme of `offered` (Negotiate, NTLM, Passport, Digest); 0 if none.
    virtual uint32_t choose_auth_scheme(uint32_t offered) = 0;
    // One authenticated POST to port 443 of `host`. False when the HTTP layer
    // failed; otherwise *httpStatus holds the final status and *body the answer.
    virtual bool SendHttpRequest(int kind, std::string host, std::string path, std::string user, std::string password,
                                 const void* data, uint32_t size, uint32_t* httpStatus, std::string* body) = 0;
    // pathKind 1: the PJL path, else the firmware path. Returns a result code.
    virtual int32_t Send(int pathKind, int headKind, const void* data, uint32_t size) = 0;
    // Sends the PJL model-code inquiry once per client; later calls return the cached result.
    virtual int32_t InquireModelCode() = 0;
    // -1 for status 200 with a JSON "status" of 0, 309 for 5, 301 otherwise.
    virtual int32_t GetHttpRequestCode(uint32_t httpStatus, std::string body) = 0;
    // The JSON text of the answer's own "status" member (not one of a nested
    // object); false when the body is not one JSON object or has no such member.
    virtual bool GetResponseStatus(std::string body, std::string* value) = 0;
    virtual bool IsHttpTransfer() = 0;
    // Returns the new value.
    virtual bool SetHttpTransfer(bool on) = 0;
    virtual std::string GetPassword() = 0;
};
