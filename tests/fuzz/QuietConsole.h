#pragma once
// The console writer's output kept off the fuzzer's own lines.
#include "common/ConsoleSink.h"
#include "common/IConsoleSink.h"

#include <cstddef>

namespace fuzzsupport {

class QuietConsole final : public IConsoleSink {
public:
    bool Write(const char*, std::size_t) override { return true; }
};

} // namespace fuzzsupport
