#pragma once
// Takes what the console writer writes while the object lives, in place of
// standard output.
#include <mutex>
#include <string>

#include "common/ConsoleSink.h"
#include "common/IConsoleSink.h"

namespace testsupport {

class ConsoleCapture : public IConsoleSink {
public:
    ConsoleCapture() : scope_(*this) {}
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    bool Write(const char* data, std::size_t size) override;
    // What was written since the object was made or Take was last called.
    std::string Take();

private:
    std::mutex mutex_; // the HTTPS progress thread writes too
    std::string text_;
    CScopedConsoleSink scope_;
};

} // namespace testsupport
