#pragma once
// The one cached status block that the USB and SNMP status objects keep:
// filled by the first successful status read, answered from until cleared.

#include <cstdint>
#include <functional>

#include "connections/StatusBlock.h"

class StatusCache {
public:
    // Reads a fresh block into its argument and returns a result code (-1 ok).
    using Reader = std::function<int32_t(StatusBlock& block)>;

    // With an empty cache: runs `read` into a scratch block and keeps it only
    // when the read succeeded, so a failed read leaves the cache as it was.
    // With a valid cache: -1 without reading.
    int32_t Fill(const Reader& read);

    bool IsValid() const { return valid_; }
    // The stored block; all zero until the first successful fill.
    const StatusBlock& Block() const { return block_; }
    // Marks the cache empty; the stored bytes stay until the next fill.
    void Clear() { valid_ = false; }

private:
    StatusBlock block_{};
    bool valid_ = false;
};
