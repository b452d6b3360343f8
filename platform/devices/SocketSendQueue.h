#pragma once
// What a connected stream socket still holds of what it was given: bytes not yet
// sent and bytes sent that the peer has not acknowledged. A sender that must know
// whether the peer took everything waits for this to reach 0.
#include <cstdint>

namespace platform {

// The bytes still in the send queue of the connected TCP socket `fd`; false when
// the system cannot tell.
bool UnacknowledgedBytes(int fd, uint64_t* bytes);

} // namespace platform
