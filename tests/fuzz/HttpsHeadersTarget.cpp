// The header block of the printer's HTTPS answers, line by line as the HTTP layer
// hands it over, and the program's choice among the schemes its WWW-Authenticate
// values offer: any block gives a status and a scheme that was offered, or none.
#include "FuzzSupport.h"

#include "vireonhttps/HttpsSession.h"

#include "connections/Vireon.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Vireon vireon("127.0.0.1", "", true);
    const char* text = reinterpret_cast<const char*>(data);
    vireonhttps::HttpsSession::State state;
    state.withCredentials = size > 0 && (data[0] & 1) != 0;
    state.sent = state.withCredentials;
    for (size_t at = 0; at < size;) {
        size_t end = at;
        while (end < size && text[end] != '\n') ++end;
        if (end < size) ++end;
        const size_t taken = vireonhttps::HttpsSession::ReadHeaderLine(state, text + at, end - at);
        if (taken != end - at) break; // the exchange stops here
        at = end;
    }
    if (state.status < 0 || state.status > 999) fuzzsupport::Fail("a status beyond three digits");

    std::vector<std::string> challenges;
    for (size_t at = 0; at < state.challenges.size();) {
        const size_t end = state.challenges.find('\n', at);
        challenges.push_back(state.challenges.substr(at, end - at));
        at = end == std::string::npos ? state.challenges.size() : end + 1;
    }
    const uint32_t offered = Vireon::OfferedSchemes(challenges);
    const uint32_t chosen = vireon.choose_auth_scheme(offered);
    if ((chosen & ~offered) != 0) fuzzsupport::Fail("a scheme chosen that was not offered");
    return 0;
}
