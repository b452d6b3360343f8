// A secret read from what is not a terminal: one line, its line end dropped,
// nothing after it taken, no prompt.
#include "platform/process/Terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

using platform::SecretLine;

TEST(ReadSecretLine, APipeGivesItsFirstLineAndKeepsTheRest)
{
    const struct {
        const char* what;
        std::string input;
        SecretLine read;
        std::string secret;
        std::string rest;
    } cases[] = {
        {"a line", "s3cret\nnext\n", SecretLine::Read, "s3cret", "next\n"},
        {"a line of a file written elsewhere", "s3cret\r\nnext", SecretLine::Read, "s3cret", "next"},
        {"a last line without line end", "s3cret", SecretLine::Read, "s3cret", ""},
        {"an empty line", "\nnext", SecretLine::Read, "", "next"},
        {"no line", "", SecretLine::NoLine, "", ""},
        {"the longest line", std::string(platform::kMaxSecretLine, 'x') + "\n", SecretLine::Read,
         std::string(platform::kMaxSecretLine, 'x'), ""},
        {"a longer line", std::string(platform::kMaxSecretLine + 1, 'x') + "\n", SecretLine::TooLong, "", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int input[2];
        int prompt[2];
        ASSERT_EQ(::pipe(input), 0);
        ASSERT_EQ(::pipe(prompt), 0);
        // The whole input is written and its write end closed before the read, so the reader meets
        // end of file right after the input.
        ASSERT_EQ(::write(input[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        ::close(input[1]);
        ::close(prompt[1]);
        // The secret starts as "-" so that cases expecting an empty secret show it was actually
        // overwritten.
        std::string secret = "-";
        // A "\r\n" ending is dropped whole, and an empty stream gives NoLine while a lone "\n"
        // gives an empty Read.
        EXPECT_EQ(platform::ReadSecretLine(input[0], prompt[1], "Password: ", secret), c.read);
        EXPECT_EQ(secret, c.secret);
        char buffer[8192];
        // What is left in the pipe shows that nothing past the line end was consumed:
        // "s3cret\r\nnext" leaves "next", and a line one character too long leaves only its "\n".
        const ssize_t rest = ::read(input[0], buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, rest > 0 ? static_cast<size_t>(rest) : 0u), c.rest);
        // No prompt where nobody types.
        EXPECT_EQ(::read(prompt[0], buffer, sizeof buffer), 0);
        ::close(input[0]);
        ::close(prompt[0]);
    }
}

} // namespace
