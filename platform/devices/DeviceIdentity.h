#pragma once
// What names the device that a device path of the system image reaches, for the
// locks that keep two runs off one printer: the same text for every path, queue or
// port that leads to one device, whatever it is called there.
//   - an endpoint that is a device node: its device number ("device 180:0"), so
//     two nodes of one device (a link, a node made elsewhere) are one;
//   - another endpoint (a simulated printer's socket): its path with every link
//     resolved, which stays the same while the printer restarts;
//   - a path without an endpoint: the path itself (it names vendor, product and
//     serial), compared without case.
#include <string>
#include <string_view>

namespace platform {

std::string DeviceIdentity(std::string_view devicePath);

} // namespace platform
