#pragma once
// The one line on standard error that names why something failed. The console's
// result lines stay on standard output; this is the cause behind them, for the
// user and for scripts that keep standard error apart.
#include <string>
#include <string_view>

namespace platform {

// Writes "Zentag: <what>: <cause>" and a line end to standard error, in one write so
// that lines of concurrent runs never interleave. A cause that is empty is left out
// with its colon.
void ReportCause(std::string_view what, std::string_view cause);

// Keeps the cause of a failure that the run may still get over (a printer that
// does not answer while it restarts, a connection tried again later) for
// ReportNotedCauses. The same line is kept once.
void NoteCause(std::string_view what, std::string_view cause);
// Writes every kept line with ReportCause, in the order they were first kept, and
// forgets them: a run that failed says what went wrong on its way.
void ReportNotedCauses();

// The system's text for an errno value ("Connection refused").
std::string SystemErrorText(int error);

} // namespace platform
