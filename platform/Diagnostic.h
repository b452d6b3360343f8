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

// ReportCause for a failure that a run may meet again and again (a printer asked
// every few seconds): each distinct line goes out once per process.
void ReportCauseOnce(std::string_view what, std::string_view cause);

// The system's text for an errno value ("Connection refused").
std::string SystemErrorText(int error);

} // namespace platform
