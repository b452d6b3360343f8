#pragma once
// Where the console writer's bytes go: standard output in the program; tests put a
// sink of their own in its place (ScopedConsoleSink).
#include <cstddef>

class IConsoleSink {
public:
    virtual ~IConsoleSink() = default;
    // Writes all of `data` and flushes it at once. False when any of it was lost,
    // with errno telling why where the sink knows.
    virtual bool Write(const char* data, std::size_t size) = 0;
};
