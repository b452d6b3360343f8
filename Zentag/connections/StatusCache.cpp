#include "connections/StatusCache.h"

int32_t StatusCache::Fill(const Reader& read)
{
    if (valid_) {
        return -1;
    }
    if (!read) {
        return 0;
    }
    StatusBlock fresh{};
    int32_t result = read(fresh);
    if (result != -1) {
        return result;
    }
    block_ = fresh;
    valid_ = true;
    return -1;
}
