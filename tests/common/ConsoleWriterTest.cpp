// The console writer's exact bytes. Every expected text is written out by hand.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "ConsoleCapture.h"
#include "common/ConsoleSink.h"
#include "common/ConsoleWriter.h"
#include "common/IConsoleSink.h"
#include "platform/process/Terminal.h"

namespace {

// With code -1 the text is printed as given and never used as a format, or "Succeeded." is printed
// when it is empty. A known code prints its number as four digits with leading zeros, a tab and
// its stock message, and the text is ignored. A code without a message, such as 999, prints only
// the line end.
TEST(ConsoleWriter, PrintResultLines)
{
    const struct {
        ResultCode code;
        const char* text;
        const char* printed;
    } cases[] = {
        {-1, "", "Succeeded.\n"},
        {-1, "ABC-123", "ABC-123\n"},
        {-1, "%s %d %n", "%s %d %n\n"},
        {301, "ignored", "0301\tSend file/command is failed.\n"},
        {0, "", "0000\tInternal system error.\n"},
        {999, "ignored", "\n"},
    };
    CConsoleWriter console;
    for (const auto& c : cases) {
        testsupport::ConsoleCapture printed;
        console.PrintResult(c.code, c.text);
        EXPECT_EQ(printed.Take(), c.printed) << c.code << " " << c.text;
    }
}

TEST(ConsoleWriter, PrintWritesTheFormattedTextOnce)
{
    CConsoleWriter console;
    testsupport::ConsoleCapture printed;
    // The arguments are formatted once. The "%s%s%n" argument is copied through literally and is
    // never read as a format.
    console.Print("%s|%d", "%s%s%n", 42);
    EXPECT_EQ(printed.Take(), "%s%s%n|42");
}

// Only the first 17999 bytes of a 40000-byte argument reach the output, and nothing of the rest is
// written after them.
TEST(ConsoleWriter, PrintCutsAtTheBufferAndWritesNothingBeyond)
{
    CConsoleWriter console;
    const std::string big(40000, 'z');
    testsupport::ConsoleCapture printed;
    console.Print("%s", big.c_str());
    const std::string out = printed.Take();
    EXPECT_EQ(out, std::string(17999, 'z'));
}

// While standard output counts as a terminal, each progress record begins with '\r' so that it
// overwrites the one before. A finished record adds the line end.
TEST(ConsoleWriter, PrintProgressGoesToATerminalOnly)
{
    CConsoleWriter console;
    {
        platform::ScopedStandardOutputTerminal terminal(true);
        testsupport::ConsoleCapture printed;
        console.PrintProgress(42, false);
        EXPECT_EQ(printed.Take(), "\rTransfer progress: 42%");
        console.PrintProgress(100, true);
        EXPECT_EQ(printed.Take(), "\rTransfer progress: 100%\n");
    }
    // Into a file: neither the records nor the line end that closes them.
    platform::ScopedStandardOutputTerminal file(false);
    testsupport::ConsoleCapture printed;
    console.PrintProgress(42, false);
    CProgressLine line(console);
    line.Show(50);
    line.Finish(100);
    console.PrintResult(-1, "");
    EXPECT_EQ(printed.Take(), "Succeeded.\n");
}

// The writer remembers whether its last bytes left a line without a line end. PrintResult and
// EndOpenLine write a '\n' first only in that case, so a line that is already closed gets no blank
// line.
TEST(ConsoleWriter, ALineLeftOpenIsEndedBeforeAResultAndAtTheEnd)
{
    platform::ScopedStandardOutputTerminal terminal(true);
    const struct {
        const char* what;
        void (*print)(const CConsoleWriter&);
        const char* printed;
    } cases[] = {
        // A transfer that fails part-way leaves its record open: the result line
        // still starts a line of its own.
        {"progress, then a result",
         [](const CConsoleWriter& c) {
             c.PrintProgress(42, false);
             c.PrintResult(301, "");
             c.EndOpenLine();
         },
         "\rTransfer progress: 42%\n0301\tSend file/command is failed.\n"},
        {"progress finished",
         [](const CConsoleWriter& c) {
             c.PrintProgress(100, true);
             c.PrintResult(-1, "");
         },
         "\rTransfer progress: 100%\nSucceeded.\n"},
        {"text without a line end",
         [](const CConsoleWriter& c) {
             c.Print("%s", "0101");
             c.EndOpenLine();
         },
         "0101\n"},
        {"text with one",
         [](const CConsoleWriter& c) {
             c.Print("%s", "a\n");
             c.EndOpenLine();
         },
         "a\n"},
        {"nothing", [](const CConsoleWriter& c) { c.EndOpenLine(); }, ""},
    };
    CConsoleWriter console;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ConsoleCapture printed;
        c.print(console);
        EXPECT_EQ(printed.Take(), c.printed);
    }
}

// Points standard output at /dev/full (every write fails with ENOSPC) while it lives.
class FullStandardOutput {
public:
    // The real standard output is duplicated before the redirection so that the destructor can put
    // it back. The flush sends bytes already buffered to the real output rather than to /dev/full.
    FullStandardOutput() : saved_(dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        EXPECT_GE(full, 0);
        dup2(full, STDOUT_FILENO);
        close(full);
    }
    ~FullStandardOutput()
    {
        // This flush pushes any leftover buffered bytes into /dev/full, where they fail. clearerr
        // then drops the stream's error flag, so that writes after stdout is restored are not
        // taken as failing.
        std::fflush(stdout);
        std::clearerr(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    FullStandardOutput(const FullStandardOutput&) = delete;
    FullStandardOutput& operator=(const FullStandardOutput&) = delete;

private:
    int saved_;
};

// The failure mark is process-wide and stays set once a write is lost, together with its errno.
// Each kind of output is tried in turn from a reset state against /dev/full, which must leave
// ENOSPC.
TEST(ConsoleWriter, EveryKindOfLineThatIsLostIsRemembered)
{
    platform::ScopedStandardOutputTerminal terminal(true);
    const struct {
        const char* what;
        void (*print)(const CConsoleWriter&);
    } prints[] = {
        {"result line", [](const CConsoleWriter& c) { c.PrintResult(-1, ""); }},
        {"answer", [](const CConsoleWriter& c) { c.Print("%s", "Tarvell HX-5170K\n"); }},
        {"progress", [](const CConsoleWriter& c) { c.PrintProgress(42, false); }},
        {"wide text", [](const CConsoleWriter&) { PrintWideText(u"MIT"); }},
    };
    CConsoleWriter console;
    for (const auto& p : prints) {
        SCOPED_TRACE(p.what);
        // The mark is shared by every writer, so it is cleared before each case to keep one case's
        // loss from showing up in the next.
        ResetStandardOutputFailureForTesting();
        {
            testsupport::ConsoleCapture printed;
            console.PrintResult(-1, "");
            EXPECT_EQ(printed.Take(), "Succeeded.\n");
        }
        EXPECT_FALSE(StandardOutputFailed(nullptr));
        {
            // Through the writer's own sink: standard output itself.
            FullStandardOutput full;
            p.print(console);
        }
        int error = 0;
        EXPECT_TRUE(StandardOutputFailed(&error));
        EXPECT_EQ(error, ENOSPC);
        // A later line that gets through does not make the lost one good.
        testsupport::ConsoleCapture printed;
        console.PrintResult(-1, "");
        // The mark stays set after this successful line, so the run can still report that output
        // was lost earlier.
        EXPECT_TRUE(StandardOutputFailed(nullptr));
        EXPECT_EQ(printed.Take(), "Succeeded.\n");
    }
    ResetStandardOutputFailureForTesting();
}

// Captures nest. The inner sink takes the writer's bytes while it is alive, and the outer sink
// gets them again once the inner one is gone.
TEST(ConsoleWriter, ASinkTakesTheBytesWhileItLivesAndTheOneBeforeComesBack)
{
    CConsoleWriter console;
    testsupport::ConsoleCapture outer;
    {
        testsupport::ConsoleCapture inner;
        console.PrintResult(-1, "inner");
        EXPECT_EQ(inner.Take(), "inner\n");
    }
    console.PrintResult(-1, "outer");
    EXPECT_EQ(outer.Take(), "outer\n");
}

// A sink that loses every write without saying why.
class LosingSink : public IConsoleSink {
public:
    // Reports a lost write without setting errno, so the writer has no cause to record.
    bool Write(const char*, std::size_t) override { return false; }
};

TEST(ConsoleWriter, ALostWriteWithoutACauseIsRememberedAsAnInputOutputError)
{
    ResetStandardOutputFailureForTesting();
    LosingSink sink;
    {
        CScopedConsoleSink scope(sink);
        CConsoleWriter().PrintResult(-1, "");
    }
    int error = 0;
    EXPECT_TRUE(StandardOutputFailed(&error));
    // When a lost write carries no cause, EIO is recorded as the error.
    EXPECT_EQ(error, EIO);
    ResetStandardOutputFailureForTesting();
}

// UTF-16 is written as UTF-8 and each CRLF becomes LF. A line end is added when the text lacks
// one, and empty text writes nothing. An unpaired surrogate becomes U+FFFD, while a surrogate pair
// becomes one four-byte sequence. The text is never used as a format.
TEST(ConsoleWriter, PrintWideTextWritesUtf8Lines)
{
    const struct {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"MIT\r\n", "MIT\n"},
        {u"one\r\n\r\ntwo\r\n", "one\n\ntwo\n"},
        {u"no line end", "no line end\n"},
        {u"LF\n", "LF\n"},
        {u"", ""},
        {u"Caf\u00e9 \u65e5", "Caf\xc3\xa9 \xe6\x97\xa5\n"},
        {u"\U0001F600", "\xf0\x9f\x98\x80\n"},
        {std::u16string(1, u'\xD800') + u"x", "\xef\xbf\xbdx\n"}, // unpaired surrogate
        {std::u16string(1, u'\xDC00'), "\xef\xbf\xbd\n"},
        {u"%s", "%s\n"},
    };
    for (const auto& c : cases) {
        testsupport::ConsoleCapture printed;
        PrintWideText(c.text);
        EXPECT_EQ(printed.Take(), c.bytes);
    }
}

} // namespace
