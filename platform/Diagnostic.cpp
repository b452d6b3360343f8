/*
 * Builds one line, "Zentag: what: cause" (or "Zentag: what" when the cause is empty), and writes
 * it to standard error. Writes cut short by a signal are retried and partial writes are continued,
 * and errno is restored afterwards so the caller still sees the failure it is reporting.
 * ReportCauseOnce keeps a process-wide set of what/cause pairs under a mutex and passes on only
 * the first of each.
 */
#include "platform/Diagnostic.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

namespace platform {

void ReportCause(std::string_view what, std::string_view cause)
{
    std::string line = "Zentag: ";
    line.append(what);
    if (!cause.empty()) {
        line += ": ";
        line.append(cause);
    }
    line += '\n';
    const int saved = errno;
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break; // nowhere left to say it
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    errno = saved;
}

void ReportCauseOnce(std::string_view what, std::string_view cause)
{
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    std::string key(what);
    // The NUL keeps the pairs distinct: ("ab", "c") and ("a", "bc") would both give "abc" without
    // it.
    key += '\0';
    key.append(cause);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!reported.insert(std::move(key)).second) return;
    }
    ReportCause(what, cause);
}

std::string SystemErrorText(int error)
{
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not be in the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace platform
