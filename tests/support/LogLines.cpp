/*
 * Splits the debug log and the console output into lines for tests; LogMessages builds on LogLines
 * and drops a fixed 20-character stamp, while LogHasMessage searches the raw log text.
 */
#include "LogLines.h"

namespace testsupport {

namespace {

constexpr const char* kLineEnd = "\n";
constexpr size_t kStampLength = 20; // "YYYY/MM/DD hh:mm:ss "

} // namespace

std::vector<std::string> LogLines(const std::string& log)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty log gives no lines, a log ending in LF gives no empty last line, and a log of a,
    // LF, LF, b gives a, an empty line and b.
    while (start < log.size()) {
        const size_t end = log.find(kLineEnd, start);
        if (end == std::string::npos) {
            lines.push_back(log.substr(start));
            break;
        }
        lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> OutputLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A final empty piece is dropped, so text ending in LF and the same text without it give the
    // same lines.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> LogMessages(const std::string& log)
{
    std::vector<std::string> messages;
    for (const std::string& line : LogLines(log)) {
        // A line shorter than the stamp is kept whole.
        messages.push_back(line.size() >= kStampLength ? line.substr(kStampLength) : line);
    }
    return messages;
}

bool LogHasMessage(const std::string& log, const std::string& message)
{
    // The message must be followed by LF, so one on a last line without a line end is not found.
    return log.find(" " + message + kLineEnd) != std::string::npos;
}

} // namespace testsupport
