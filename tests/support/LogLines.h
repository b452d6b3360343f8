#pragma once
// Reading the program's debug log in tests: its lines, their messages, and whether
// a message was written; and the lines of its console output.
#include <string>
#include <vector>

namespace testsupport {

// The log's lines, line ends cut off; a last piece without line end is kept as it is.
std::vector<std::string> LogLines(const std::string& log);

// The messages of the log's lines: the time stamp ("YYYY/MM/DD hh:mm:ss ") cut off.
std::vector<std::string> LogMessages(const std::string& log);

// The lines of what the program printed, without their line ends (LF, or CR LF):
// what a line says, whichever end it has.
std::vector<std::string> OutputLines(const std::string& text);

// True when `message` ends a line of the log (an indented line counts).
bool LogHasMessage(const std::string& log, const std::string& message);

} // namespace testsupport
