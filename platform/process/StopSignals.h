#pragma once
// A run stopped by SIGINT, SIGTERM or SIGHUP (Ctrl-C, a shutdown, a closed
// terminal) leaves nothing behind: the handler removes every temporary path the
// run has entered (TempRegistry.h), ends an open progress line, prints the result
// line that is due, names the signal on standard error and exits with 128 + the
// signal's number. A second signal during that clean-up ends the run at once.
//
// The handler does only what a handler may: unlink and rmdir of paths entered
// before, write, _exit. What it prints is prepared beforehand by the run.
#include <string_view>

namespace platform {

class StopSignals {
public:
    // Installs the handler for the three signals; a signal the process was started
    // with ignored (nohup) stays ignored. SIGPIPE no longer ends the run: a closed
    // output pipe is a failed write. Call once, from the main thread.
    static void Install();

    // The line printed when the run is stopped before its result line went out
    // (empty: none is due). At most 1023 bytes are kept.
    static void SetDueLine(std::string_view line);
    static void ClearDueLine() { SetDueLine({}); }

    // Whether the console's cursor stands after text that has no line end yet (a
    // progress record, for one).
    static void SetLineOpen(bool open);
};

} // namespace platform
