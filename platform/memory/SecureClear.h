#pragma once
// Clearing memory that held a secret (a password, a private key) before it is let
// go of. Unlike a plain memset, which the compiler may drop as a store nobody reads,
// these clearings always happen.
#include <cstddef>
#include <string>

namespace platform {

// Sets `size` bytes at `data` to zero; nothing for a null pointer.
void SecureClear(void* data, std::size_t size);

// Zeroes the whole buffer of the string, the unused part of its capacity included,
// and leaves it empty.
void SecureClear(std::string& text);

// Clears a string that may hold a secret when the scope ends, however it ends.
class ClearedOnExit {
public:
    explicit ClearedOnExit(std::string& text) : text_(text) {}
    ~ClearedOnExit() { SecureClear(text_); }
    ClearedOnExit(const ClearedOnExit&) = delete;
    ClearedOnExit& operator=(const ClearedOnExit&) = delete;

private:
    std::string& text_;
};

} // namespace platform
