// What names a device for its lock: every path that reaches one device node, or one
// simulated printer's socket, gives one identity; other devices give others.
#include "SystemImageTest.h"

#include "platform/devices/DeviceIdentity.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace rivlet2test {
namespace {

// A pseudo-terminal's follower end: a real character device node.
class PtyNode {
public:
    // posix_openpt, grantpt and unlockpt must each succeed before ptsname names the follower. Any
    // failure leaves the path empty, which the tests assert against.
    PtyNode() : leader_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (leader_ >= 0 && ::grantpt(leader_) == 0 && ::unlockpt(leader_) == 0) {
            const char* name = ::ptsname(leader_);
            if (name != nullptr) path_ = name;
        }
    }
    ~PtyNode()
    {
        // The follower node exists only while the leader stays open, so a PtyNode must outlive the
        // identity checks that use its path.
        if (leader_ >= 0) ::close(leader_);
    }
    const std::string& Path() const { return path_; }

private:
    int leader_;
    std::string path_;
};

// A listening AF_UNIX socket file, as a simulated printer's endpoint.
bool ListenAt(const std::string& path, int& fd)
{
    // fd is set even when a later step fails, so on false the caller may hold -1 or an open
    // socket.
    fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that the zero-filled address supplies.
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // Nothing ever accepts; identity only needs a listening socket file at the path.
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0;
}

// The serial is the only part that varies, giving one distinct device path per endpoint.
std::string DevicePath(const std::string& serial)
{
    return "\\\\?\\usb#vid_0000&pid_2000#" + serial + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

class DeviceIdentityTest : public SystemImageTest {
protected:
    // The system image's endpoints: one device path per endpoint, serials 1, 2 ...
    void WriteEndpoints(const std::vector<std::string>& endpoints)
    {
        std::string text = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n";
        for (size_t i = 0; i < endpoints.size(); ++i) {
            std::string name = DevicePath(std::to_string(i + 1));
            std::string escaped;
            // Only the name is escaped. Endpoint values are written as they are, which works for
            // paths without backslashes.
            for (char c : name) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
            text += "\"" + escaped + "\"=\"" + endpoints[i] + "\"\n";
        }
        WriteMachineRegistry(text + "\n");
    }
};

TEST_F(DeviceIdentityTest, PathsToOneDeviceNodeShareItsIdentity)
{
    const PtyNode first;
    const PtyNode second;
    ASSERT_FALSE(first.Path().empty());
    ASSERT_FALSE(second.Path().empty());
    const std::string link = Root().PathOf("lp-link");
    ASSERT_EQ(::symlink(first.Path().c_str(), link.c_str()), 0);
    WriteEndpoints({first.Path(), link, second.Path()});

    // An identity for a node starts with "device ".
    const std::string identity = platform::DeviceIdentity(DevicePath("1"));
    EXPECT_EQ(identity.rfind("device ", 0), 0u) << identity;
    // The symlink resolves to the same node as path 1.
    EXPECT_EQ(platform::DeviceIdentity(DevicePath("2")), identity) << "a link to the node";
    // A second pseudo-terminal is a different node.
    EXPECT_NE(platform::DeviceIdentity(DevicePath("3")), identity) << "another device";
}

TEST_F(DeviceIdentityTest, PathsToOneSocketShareItsIdentity)
{
    const std::string socket = Root().PathOf("usb.sock");
    int fd = -1;
    ASSERT_TRUE(ListenAt(socket, fd));
    const std::string link = Root().PathOf("usb-link");
    ASSERT_EQ(::symlink(socket.c_str(), link.c_str()), 0);
    const std::string other = Root().PathOf("other.sock");
    int otherFd = -1;
    ASSERT_TRUE(ListenAt(other, otherFd));
    WriteEndpoints({socket, link, other});

    const std::string identity = platform::DeviceIdentity(DevicePath("1"));
    // The symlink reaches the same socket as path 1.
    EXPECT_EQ(platform::DeviceIdentity(DevicePath("2")), identity);
    EXPECT_NE(platform::DeviceIdentity(DevicePath("3")), identity);
    // A printer that restarts makes its socket anew: still the same printer.
    ::close(fd);
    ASSERT_EQ(::unlink(socket.c_str()), 0);
    // The printer's socket is deleted and made again at the same path; the identity recorded
    // earlier must still match.
    ASSERT_TRUE(ListenAt(socket, fd));
    EXPECT_EQ(platform::DeviceIdentity(DevicePath("1")), identity);
    ::close(fd);
    ::close(otherFd);
}

TEST_F(DeviceIdentityTest, APathWithoutAnEndpointIsItsOwnIdentityWhateverItsCase)
{
    // An empty mapping, so no device path has an endpoint.
    WriteEndpoints({});
    const std::string path = DevicePath("ABC");
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // With no endpoint, only the path itself names the device, compared without regard to case.
    EXPECT_EQ(platform::DeviceIdentity(path), platform::DeviceIdentity(lower));
    EXPECT_NE(platform::DeviceIdentity(path), platform::DeviceIdentity(DevicePath("DEF")));
}

} // namespace
} // namespace rivlet2test
