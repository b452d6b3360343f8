/*
 * Writes cause lines straight to standard error with write(), and keeps a mutex-guarded list of
 * deferred causes with duplicates dropped. ReportNotedCauses drains that list and writes it;
 * SystemErrorText supplies the text of errno values.
 */
#include "platform/process/Diagnostic.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

void ReportCause(std::string_view what, std::string_view cause)
{
    // The whole line is built first, so in the usual case a single write puts it out.
    std::string line = "Zentag: ";
    line.append(what);
    if (!cause.empty()) {
        line += ": ";
        line.append(cause);
    }
    line += '\n';
    // errno is restored afterwards, so a caller can still read the error that it is reporting.
    const int saved = errno;
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        // An interrupted write is retried, and a partial one continues with the bytes left.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break; // nowhere left to say it
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    errno = saved;
}

namespace {

struct NotedCauses {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> lines;
};

NotedCauses& Noted()
{
    static NotedCauses noted;
    return noted;
}

} // namespace

void NoteCause(std::string_view what, std::string_view cause)
{
    NotedCauses& noted = Noted();
    const std::lock_guard<std::mutex> lock(noted.mutex);
    for (const auto& line : noted.lines) {
        // A match needs both parts, so the same what with another cause is kept as a new line.
        if (line.first == what && line.second == cause) return;
    }
    noted.lines.emplace_back(std::string(what), std::string(cause));
}

void ReportNotedCauses()
{
    std::vector<std::pair<std::string, std::string>> lines;
    {
        NotedCauses& noted = Noted();
        const std::lock_guard<std::mutex> lock(noted.mutex);
        // The swap empties the list under the lock and the writing happens outside it; causes
        // noted meanwhile wait for the next report.
        lines.swap(noted.lines);
    }
    for (const auto& line : lines) ReportCause(line.first, line.second);
}

std::string SystemErrorText(int error)
{
    char buffer[256];
    // GNU strerror_r: returns the text, which may or may not be in the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace platform
