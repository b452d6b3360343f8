/*
 * Reads a socket's send-queue count with the Linux SIOCOUTQ ioctl; a bad descriptor, null output,
 * ioctl failure or negative count gives false.
 */
#include "platform/devices/SocketSendQueue.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace platform {

bool UnacknowledgedBytes(int fd, uint64_t* bytes)
{
    int queued = 0;
    if (fd < 0 || bytes == nullptr || ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return false;
    *bytes = static_cast<uint64_t>(queued);
    return true;
}

} // namespace platform
