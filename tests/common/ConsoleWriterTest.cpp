// The console writer's exact bytes. Every expected text is written out by hand.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "common/ConsoleWriter.h"
#include "platform/Terminal.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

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
        CaptureStdout();
        console.PrintResult(c.code, c.text);
        EXPECT_EQ(GetCapturedStdout(), c.printed) << c.code << " " << c.text;
    }
}

TEST(ConsoleWriter, PrintWritesTheFormattedTextOnce)
{
    CConsoleWriter console;
    CaptureStdout();
    console.Print("%s|%d", "%s%s%n", 42);
    EXPECT_EQ(GetCapturedStdout(), "%s%s%n|42");
}

TEST(ConsoleWriter, PrintCutsAtTheBufferAndWritesNothingBeyond)
{
    CConsoleWriter console;
    const std::string big(40000, 'z');
    CaptureStdout();
    console.Print("%s", big.c_str());
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out, std::string(17999, 'z'));
}

TEST(ConsoleWriter, PrintProgressGoesToATerminalOnly)
{
    CConsoleWriter console;
    {
        platform::ScopedStandardOutputTerminal terminal(true);
        CaptureStdout();
        console.PrintProgress(42, false);
        EXPECT_EQ(GetCapturedStdout(), "\rTransfer progress: 42%");
        CaptureStdout();
        console.PrintProgress(100, true);
        EXPECT_EQ(GetCapturedStdout(), "\rTransfer progress: 100%\n");
    }
    // Into a file: neither the records nor the line end that closes them.
    platform::ScopedStandardOutputTerminal file(false);
    CaptureStdout();
    console.PrintProgress(42, false);
    CProgressLine line(console);
    line.Show(50);
    line.Finish(100);
    console.PrintResult(-1, "");
    EXPECT_EQ(GetCapturedStdout(), "Succeeded.\n");
}

// Points standard output at /dev/full (every write fails with ENOSPC) while it lives.
class FullStandardOutput {
public:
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

TEST(ConsoleWriter, EveryKindOfLineThatIsLostIsRemembered)
{
    platform::ScopedStandardOutputTerminal terminal(true);
    const struct {
        const char* what;
        void (*print)(const CConsoleWriter&);
    } prints[] = {
        {"result line", [](const CConsoleWriter& c) { c.PrintResult(-1, ""); }},
        {"answer", [](const CConsoleWriter& c) { c.Print("%s", "Tarvell HX-5170K\r\n"); }},
        {"progress", [](const CConsoleWriter& c) { c.PrintProgress(42, false); }},
        {"wide text", [](const CConsoleWriter&) { PrintWideText(u"MIT"); }},
    };
    CConsoleWriter console;
    for (const auto& p : prints) {
        SCOPED_TRACE(p.what);
        ResetStandardOutputFailureForTesting();
        CaptureStdout();
        console.PrintResult(-1, "");
        EXPECT_FALSE(StandardOutputFailed(nullptr));
        {
            FullStandardOutput full;
            p.print(console);
        }
        int error = 0;
        EXPECT_TRUE(StandardOutputFailed(&error));
        EXPECT_EQ(error, ENOSPC);
        // A later line that gets through does not make the lost one good.
        console.PrintResult(-1, "");
        EXPECT_TRUE(StandardOutputFailed(nullptr));
        EXPECT_EQ(GetCapturedStdout(), "Succeeded.\nSucceeded.\n");
    }
    ResetStandardOutputFailureForTesting();
}

TEST(ConsoleWriter, PrintWideTextWritesUtf8)
{
    const struct {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"MIT\r\n", "MIT\r\n"},
        {u"Caf\u00e9 \u65e5", "Caf\xc3\xa9 \xe6\x97\xa5"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::u16string(1, u'\xD800') + u"x", "\xef\xbf\xbdx"}, // unpaired surrogate
        {std::u16string(1, u'\xDC00'), "\xef\xbf\xbd"},
        {u"%s", "%s"},
    };
    for (const auto& c : cases) {
        CaptureStdout();
        PrintWideText(c.text);
        EXPECT_EQ(GetCapturedStdout(), c.bytes);
    }
}

} // namespace
