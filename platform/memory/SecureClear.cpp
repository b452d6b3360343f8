#include "platform/memory/SecureClear.h"

#include <string.h>

namespace platform {

void SecureClear(void* data, std::size_t size)
{
    if (data != nullptr && size > 0) explicit_bzero(data, size);
}

void SecureClear(std::string& text)
{
    // Within the capacity the string keeps its buffer: every byte it ever held is in it.
    text.resize(text.capacity());
    SecureClear(text.data(), text.size());
    text.clear();
}

} // namespace platform
