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

// Makes `sink` the console writer's sink while the object lives; the one before
// comes back after it. The sink must outlive the object.
class CScopedConsoleSink {
public:
    explicit CScopedConsoleSink(IConsoleSink& sink);
    ~CScopedConsoleSink();
    CScopedConsoleSink(const CScopedConsoleSink&) = delete;
    CScopedConsoleSink& operator=(const CScopedConsoleSink&) = delete;

private:
    IConsoleSink* previous_;
};
