/*
 * Keeps a block once it is read; a failed or missing reader leaves both the cache and the block
 * unchanged.
 */
#include "connections/StatusCache.h"

#include "common/ResultTable.h"

int32_t StatusCache::Fill(const Reader& read)
{
    if (valid_) {
        return kResultSuccess;
    }
    if (!read) {
        return kResultInternalError;
    }
    StatusBlock fresh{};
    int32_t result = read(fresh);
    if (result != kResultSuccess) {
        return result;
    }
    block_ = fresh;
    valid_ = true;
    return kResultSuccess;
}
