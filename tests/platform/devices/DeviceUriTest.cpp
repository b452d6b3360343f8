// What a CUPS queue's device URI makes of its port: the two kinds the program can
// reach and everything else.
#include "platform/devices/DeviceUri.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::DeviceUriKind;
using platform::ParseDeviceUri;

// Expected fields per URI. host is checked only for the TCP kind; make, model and serial only for
// the USB kind.
struct UriCase {
    const char* uri;
    DeviceUriKind kind;
    const char* host;
    const char* make;
    const char* model;
    const char* serial;
};

TEST(DeviceUriTest, SocketAndUsbDevicesAreReachableAndNothingElse)
{
    const DeviceUriKind tcp = DeviceUriKind::StandardTcpIp;
    const DeviceUriKind usb = DeviceUriKind::Usb;
    const DeviceUriKind none = DeviceUriKind::Unsupported;
    // Socket URIs pass with no port or port 9100, ignoring any path or query and the scheme's
    // case. Port 9101, an empty port, a bracketed host, user info and an empty host are refused.
    // USB URIs need a make and a non-empty model. Escapes in model and serial are decoded, a
    // malformed escape stays as written, and a missing serial gives an empty one. The other
    // schemes shown are refused.
    const UriCase cases[] = {
        {"socket://192.0.2.10", tcp, "192.0.2.10", "", "", ""},
        {"socket://192.0.2.10:9100", tcp, "192.0.2.10", "", "", ""},
        {"socket://label.example:9100/queue?waiteof=false", tcp, "label.example", "", "", ""},
        {"SOCKET://192.0.2.10?contimeout=30", tcp, "192.0.2.10", "", "", ""},
        {"socket://192.0.2.10:9101", none, "", "", "", ""},
        {"socket://192.0.2.10:", none, "", "", "", ""},
        {"socket://[2001:db8::1]:9100", none, "", "", "", ""},
        {"socket://user@192.0.2.10", none, "", "", "", ""},
        {"socket://", none, "", "", "", ""},
        {"usb://Tarvell/HX-5170K?serial=000000001", usb, "", "Tarvell", "HX-5170K", "000000001"},
        {"usb://Tarvell/HX-5170K%20Series?interface=0&serial=A%2F1", usb, "", "Tarvell", "HX-5170K Series", "A/1"},
        {"usb://Tarvell/HX-5170K", usb, "", "Tarvell", "HX-5170K", ""},
        {"usb://Tarvell/HX-5170K?interface=1", usb, "", "Tarvell", "HX-5170K", ""},
        {"usb://Tarvell%zz/HX", usb, "", "Tarvell%zz", "HX", ""},
        {"usb://Tarvell", none, "", "", "", ""},
        {"usb://Tarvell/", none, "", "", "", ""},
        {"ipp://192.0.2.10/ipp/print", none, "", "", "", ""},
        {"lpd://192.0.2.10/queue", none, "", "", "", ""},
        {"dnssd://Label._ipp._tcp.local/", none, "", "", "", ""},
        {"", none, "", "", "", ""},
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.uri);
        const platform::DeviceUri uri = ParseDeviceUri(c.uri);
        EXPECT_EQ(uri.kind, c.kind);
        // Fields of a kind that is not expected are not compared.
        if (c.kind == tcp) {
            EXPECT_EQ(uri.host, c.host);
        }
        if (c.kind == usb) {
            EXPECT_EQ(uri.make, c.make);
            EXPECT_EQ(uri.model, c.model);
            EXPECT_EQ(uri.serial, c.serial);
        }
    }
}

} // namespace
