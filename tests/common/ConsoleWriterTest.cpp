// The console writer's exact bytes. Every expected text is written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "common/ConsoleWriter.h"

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

TEST(ConsoleWriter, PrintProgress)
{
    CConsoleWriter console;
    CaptureStdout();
    console.PrintProgress(42, false);
    EXPECT_EQ(GetCapturedStdout(), "\rTransfer progress: 42%");
    CaptureStdout();
    console.PrintProgress(100, true);
    EXPECT_EQ(GetCapturedStdout(), "\rTransfer progress: 100%\n");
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
