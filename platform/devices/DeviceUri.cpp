#include "platform/devices/DeviceUri.h"

#include <cctype>

namespace platform {

namespace {

constexpr std::string_view kRawTcpPort = "9100";

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i]) return false;
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; a '%' not followed by two hexadecimal digits stays as it is.
std::string Decode(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // "a%20b" becomes "a b"; a trailing "%2" lacks its second digit and stays as written.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

DeviceUri Socket(std::string_view rest)
{
    DeviceUri uri;
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Brackets and '@' reject bracketed hosts and user information.
    if (authority.empty() || authority.find_first_of("[]@") != std::string_view::npos) return uri;
    const size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) return uri;
    // "host" and "host:9100" pass; "host:631" and "host:" are rejected.
    if (colon != std::string_view::npos && authority.substr(colon + 1) != kRawTcpPort) return uri;
    uri.kind = DeviceUriKind::StandardTcpIp;
    uri.host = std::string(host);
    return uri;
}

DeviceUri Usb(std::string_view rest)
{
    DeviceUri uri;
    const size_t query = rest.find('?');
    const std::string_view path = rest.substr(0, query);
    const size_t slash = path.find('/');
    // Make and model must both be non-empty: "Make/Model" passes, "Make" and "/Model" do not;
    // "Make/A/B" gives model "A/B".
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size()) return uri;
    uri.make = Decode(path.substr(0, slash));
    uri.model = Decode(path.substr(slash + 1));
    if (query != std::string_view::npos) {
        std::string_view options = rest.substr(query + 1);
        options = options.substr(0, options.find('#'));
        while (!options.empty()) {
            const size_t end = options.find('&');
            const std::string_view option = options.substr(0, end);
            // Options other than serial are skipped; when serial appears twice the last one wins.
            if (option.substr(0, 7) == "serial=") uri.serial = Decode(option.substr(7));
            options = end == std::string_view::npos ? std::string_view() : options.substr(end + 1);
        }
    }
    uri.kind = DeviceUriKind::Usb;
    return uri;
}

} // namespace

DeviceUri ParseDeviceUri(std::string_view uri)
{
    if (StartsWithNoCase(uri, "socket://")) return Socket(uri.substr(9));
    if (StartsWithNoCase(uri, "usb://")) return Usb(uri.substr(6));
    return {};
}

} // namespace platform
