#pragma once
// The one path to the console: results, free text and the transfer-progress line.
// The writer keeps no state, so the HTTPS progress thread may print through it while
// the main thread waits. Every write goes to the console sink (standard output) and
// is flushed at once; a write or flush that fails is remembered for the run's end
// (StandardOutputFailed). What it writes is a Linux text stream: lines end in "\n"
// alone, and a run's output ends with a line end (EndOpenLine).
#include <string>

#include "common/ResultTable.h"

class CConsoleWriter {
public:
    virtual ~CConsoleWriter() = default;

    // printf-style; the formatted text (at most 17,999 characters, the rest is cut)
    // is written unchanged.
    void Print(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // `text` when the code is -1 and the text is not empty, else the code's result
    // line; a line break is appended. A line left open before it (a progress record)
    // is ended first. Virtual so that a test can act at a given line.
    virtual void PrintResult(ResultCode code, const std::string& text) const;

    // Ends the line the console's cursor stands on when the last text written had
    // no line end; writes nothing otherwise.
    void EndOpenLine() const;

    // "\rTransfer progress: <percent>%", plus "\n" when done; only to a terminal,
    // so that a file or a pipe holds the other lines alone.
    void PrintProgress(unsigned percent, bool done) const;
};

// The progress line of one transfer. A line goes out only when its percentage
// differs from the one shown last: each starts with "\r", so what a person sees is
// the same, and a transfer of many pieces writes a hundred lines, not one per piece.
class CProgressLine {
public:
    explicit CProgressLine(const CConsoleWriter& console) : console_(console) {}
    // The percentage done so far.
    void Show(unsigned percent);
    // The last line, always printed, with its line break.
    void Finish(unsigned percent);

private:
    const CConsoleWriter& console_;
    bool shown_ = false;
    unsigned last_ = 0;
};

// Writes a UTF-16 text to standard output as UTF-8 (the console's code page here),
// as lines: its CR LF line ends become LF, and a last line without one gets one.
// Unpaired surrogates become U+FFFD.
void PrintWideText(const std::u16string& text);

// True once a write or flush of standard output has failed in this process: what
// the run printed was lost. `error` (may be null) gets the first failure's errno.
bool StandardOutputFailed(int* error);
void ResetStandardOutputFailureForTesting();
