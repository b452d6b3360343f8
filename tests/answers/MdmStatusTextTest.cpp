// The display values of the device-management status, from the printer's texts.
#include <gtest/gtest.h>

#include <string>

#include "answers/MdmStatusText.h"

namespace {

TEST(MdmStatusText, SntpStateFromThePrintersTextNamesOnlyOneToThree)
{
    // The names themselves are checked through the status query; here the edges of
    // the named range and texts whose number leaves the 32-bit range (wrapped, they
    // would land on a name).
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"1", "Synchronized"},      {"3", "Sync failed"},      {"0", "Not yet"},           {"4", "Not yet"},
        {"-1", "Not yet"},          {" 3", "Sync failed"},     {"3x", "Sync failed"},      {"", "Not yet"},
        {"x1", "Not yet"},          {"4294967297", "Not yet"}, {"-4294967295", "Not yet"}, {"2147483647", "Not yet"},
        {"-2147483648", "Not yet"},
    };
    // By these cases, a leading blank or trailing letters still leave the number readable, so " 3"
    // and "3x" both show Sync failed, while "x1" does not. Only 1 to 3 are named, and both 32-bit
    // edges fall outside that range.
    for (const auto& c : cases)
        EXPECT_EQ(SntpServerStateDisplayValue(ReadDecimalValue(c.text)), c.shown) << '"' << c.text << '"';
}

TEST(MdmStatusText, CommunicationCodeKeepsZeroAndMinus80To99Only)
{
    const struct {
        const char* text;
        int code;
    } cases[] = {
        {"0", 0},
        {"-80", -80},
        {"-85", -85},
        {"-99", -99},
        {"-79", -100},
        {"5", -100},
        {"-100", -100},
        {"-1", -100},
        {"", 0},
        {"abc", 0},
        {" -90", -90},
        {"-90x", -90},
        {"99999999999", -100},
        {"-99999999999", -100},
    };
    // A text with no number gives 0, which is kept. Any number outside -80 to -99, including one
    // beyond 32 bits, becomes -100: "-79" and "5" both give -100.
    for (const auto& c : cases) EXPECT_EQ(MdmCommunicationStateValue(c.text), c.code) << '"' << c.text << '"';
}

TEST(MdmStatusText, ModeStateReadsTheFirstSixteenOfThirtyTwoFlagsAsBinary)
{
    const std::string zeros16(16, '0');
    const std::string tail16(16, '1'); // never read
    const struct {
        std::string flags;
        int mode;
    } cases[] = {
        {zeros16 + tail16, 0},
        {std::string(15, '0') + "1" + tail16, 1},
        {std::string(14, '0') + "10" + tail16, 2},
        {std::string(14, '0') + "11" + std::string(16, '0'), 3},
        {std::string(13, '0') + "100" + tail16, 4},
        {std::string(13, '0') + "101" + tail16, 5},
        {"1" + std::string(15, '0') + tail16, 5},  // the first flag is the top bit
        {std::string(14, '0') + "12" + tail16, 2}, // only '1' counts as one
        {std::string(14, 'x') + "11" + tail16, 3},
        {std::string(31, '0'), 5},
        {std::string(33, '0'), 5},
        {"", 5},
    };
    // The first sixteen characters form a binary number with the first character as the top bit,
    // and any character but '1' counts as zero. 0 to 4 stand as read, while 5 and 32768 both come
    // out as 5. A text that is not exactly 32 long also gives 5.
    for (const auto& c : cases) EXPECT_EQ(MdmModeStateValue(c.flags), c.mode) << c.flags;
}

TEST(MdmStatusText, StateTextCarriesTheSignedCodeOnlyWhileNotRunning)
{
    const struct {
        int mode;
        int code;
        const char* text;
    } cases[] = {
        {0, 0, "Non-activated(0)"},
        {0, -100, "Non-activated(-100)"},
        {1, -85, "Check connection(-85)"},
        {2, -99, "During setup(-99)"},
        {3, -85, "Running"},
        {4, 0, "Sleep"},
        {5, -85, "Term"},
        {9, 0, "Term"},
    };
    // Modes 0 to 2 append the code in brackets with its sign, modes 3 and 4 show a fixed word
    // without it, and 5 and 9 show Term.
    for (const auto& c : cases) EXPECT_EQ(MdmStateDisplayValue(c.mode, c.code), c.text) << c.mode;
}

// The first sixteen flags read as 3, so the state is Running with no code. The server text's
// control bytes are escaped, so its forged State line stays inside the Server line.
TEST(MdmStatusText, TheServerNameIsShownEscapedOnItsOwnLine)
{
    // 0x00030000: mode 3, running.
    EXPECT_EQ(FormatMdmStatus("mdm\x1b]0;owned\x07\r\nState : Sleep", "1", "00000000000000110000000000000000", "0"),
              "Direct Mode : ON\n"
              "Server : mdm\\x1b]0;owned\\x07\\r\\nState : Sleep\n"
              "SNTP : Synchronized\n"
              "State : Running\n");
}

} // namespace
