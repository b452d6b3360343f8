/*
 * Collects console text under one mutex: Write appends and reports success, and Take hands back
 * everything written so far, leaving the buffer empty.
 */
#include "ConsoleCapture.h"

namespace testsupport {

bool ConsoleCapture::Write(const char* data, std::size_t size)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    text_.append(data, size);
    return true;
}

std::string ConsoleCapture::Take()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string taken;
    taken.swap(text_);
    return taken;
}

} // namespace testsupport
