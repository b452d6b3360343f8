/*
 * Every write goes through WriteOut to the current sink. WriteOut records the first failure's
 * errno and tracks whether the text ended without a line end, for both the console flag and the
 * stop-signal handler. PrintResult ends an open line first, PrintProgress writes lines that begin
 * with "\r" to a terminal only, CProgressLine drops repeated percentages, and PrintWideText turns
 * UTF-16 into UTF-8.
 */
#include "common/ConsoleWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/ConsoleSink.h"
#include "platform/process/Terminal.h"
#include "platform/process/StopSignals.h"

namespace {

// Room for the terminating NUL leaves at most 17,999 characters of text.
constexpr std::size_t kPrintBufferSize = 18000;

// The errno of the first write to standard output that failed; 0 while none has.
std::atomic<int> g_outputError{0};

void WriteOut(const char* data, std::size_t size)
{
    // Cleared so that a sink that fails without setting errno is recorded as EIO, not as a stale
    // value.
    errno = 0;
    if (!CurrentConsoleSink().Write(data, size)) {
        // compare_exchange stores only when nothing is recorded yet, so the first failure is kept.
        int expected = 0;
        g_outputError.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
    }
    // An empty write leaves the open-line state as it was.
    if (size == 0) return;
    const bool open = data[size - 1] != '\n';
    SetConsoleLineOpen(open);
    // A run stopped now ends the line the cursor stands on before its last words.
    platform::StopSignals::SetLineOpen(open);
}

void AppendUtf8(std::string* out, char32_t cp)
{
    // U+00E9, for example, becomes 0xC3 0xA9: 0xC0 | (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

void CConsoleWriter::Print(const char* format, ...) const
{
    if (format == nullptr) return;
    // Each call has its own buffer, so the progress thread and the main thread can both print.
    std::vector<char> buffer(kPrintBufferSize);
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full text would have, even when it was cut.
    int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (n < 0) return;
    std::size_t size = static_cast<std::size_t>(n);
    if (size > buffer.size() - 1) size = buffer.size() - 1;
    WriteOut(buffer.data(), size);
}

void CConsoleWriter::PrintResult(ResultCode code, const std::string& text) const
{
    EndOpenLine();
    // On success a non-empty text replaces the code's message; any other code prints its message,
    // and the text is ignored.
    std::string line = (code == kResultSuccess && !text.empty()) ? text : GetResultMessage(code);
    line += '\n';
    WriteOut(line.data(), line.size());
}

void CConsoleWriter::EndOpenLine() const
{
    if (ConsoleLineOpen()) WriteOut("\n", 1);
}

void CConsoleWriter::PrintProgress(unsigned percent, bool done) const
{
    if (!platform::IsStandardOutputTerminal()) return;
    char line[48];
    // Even "\rTransfer progress: 4294967295%\n" fits in the 48 bytes.
    int n = std::snprintf(line, sizeof line, "\rTransfer progress: %u%%%s", percent, done ? "\n" : "");
    if (n > 0)
        WriteOut(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1);
}

void CProgressLine::Show(unsigned percent)
{
    // A repeat of the last percentage writes nothing, except before the first line is shown.
    if (shown_ && percent == last_) return;
    console_.PrintProgress(percent, false);
    shown_ = true;
    last_ = percent;
}

void CProgressLine::Finish(unsigned percent)
{
    // Prints whether or not the percentage changed, so the line always ends.
    console_.PrintProgress(percent, true);
    shown_ = true;
    last_ = percent;
}

void PrintWideText(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A CR is dropped only before an LF; a lone CR is kept.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(&out, c);
    }
    // An empty text gets no line end.
    if (!out.empty() && out.back() != '\n') out += '\n';
    WriteOut(out.data(), out.size());
}

bool StandardOutputFailed(int* error)
{
    // Nonzero means a write or flush has failed; the value is the first failure's errno, or EIO
    // when the sink set none.
    const int failed = g_outputError.load();
    if (error != nullptr) *error = failed;
    return failed != 0;
}

void ResetStandardOutputFailureForTesting() { g_outputError.store(0); }
