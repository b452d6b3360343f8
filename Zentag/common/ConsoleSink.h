#pragma once
// The console writer's sink: standard output, unless a test has put another in its
// place for a while.
#include "common/IConsoleSink.h"

// Standard output, flushed after every write.
class CStandardOutputSink : public IConsoleSink {
public:
    bool Write(const char* data, std::size_t size) override;
};

// The sink the console writer writes to now.
IConsoleSink& CurrentConsoleSink();

// Whether the last text written to the current sink had no line end.
bool ConsoleLineOpen();
void SetConsoleLineOpen(bool open);

// Makes `sink` the console writer's sink while the object lives, starting at the
// beginning of a line; the one before comes back after it, with its open line. The
// sink must outlive the object.
class CScopedConsoleSink {
public:
    explicit CScopedConsoleSink(IConsoleSink& sink);
    ~CScopedConsoleSink();
    CScopedConsoleSink(const CScopedConsoleSink&) = delete;
    CScopedConsoleSink& operator=(const CScopedConsoleSink&) = delete;

private:
    IConsoleSink* previous_;
    bool previousLineOpen_;
};
