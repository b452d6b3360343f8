// Standard error caught in a file for one call: the builds' start-up lines stay off
// the test's output, and a test can look at what a build said.
#pragma once

#include "Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace cnvtest {

// Runs `call` with standard error going to the file `file` and returns what was
// written there.
template <class F>
std::string CaptureStderr(const std::string& file, F call)
{
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    call();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    const Bytes text = ReadBytes(file);
    return std::string(text.begin(), text.end());
}

} // namespace cnvtest
