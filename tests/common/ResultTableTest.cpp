// The result table: its codes in order, their lines, the error list and the exit
// status of every result. Every expected text is written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectedTexts.h"
#include "common/ResultTable.h"

namespace {

// Success (-1) and the internal error (0) come first, then the 1xx, 2xx and 3xx groups in rising
// order; 102 is not in the table.
TEST(ResultTable, HoldsTheCodesInTableOrder)
{
    const std::vector<ResultCode> expected = {-1,  0,   101, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
                                              113, 114, 115, 116, 117, 118, 200, 201, 202, 203, 204, 205, 206,
                                              300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311};
    std::vector<ResultCode> codes;
    for (const ResultRow& row : ResultTable()) codes.push_back(row.code);
    EXPECT_EQ(codes, expected);
}

// A known code gives its zero-padded four-digit number, a tab and its text, while success gives
// its text alone. Any code missing from the table, gaps such as 102 and 119 or values outside the
// range, gives the empty string.
TEST(ResultTable, GetResultMessage)
{
    const struct {
        ResultCode code;
        const char* line;
    } cases[] = {
        {-1, "Succeeded."},
        {0, "0000\tInternal system error."},
        {101, "0101\tInclude unsupported command, please see /help."},
        {103, "0103\tFile path or printer name is too long, the upper limit is 259."},
        {202, "0202\tCannot start communication with the printer. (Probably the printer is printing)"},
        {301, "0301\tSend file/command is failed."},
        {311, "0311\tUpdate the printer's firmware to continue."},
        {999, ""},
        {102, ""},
        {119, ""},
        {-2, ""},
        {1000, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetResultMessage(c.code), c.line) << c.code;
}

TEST(ResultTable, ErrorListHasEveryCodeButSuccess)
{
    const std::string list = FormatErrorList();
    EXPECT_EQ(list, kExpectedErrorList);
    std::size_t lines = 0;
    // This counts newline characters: 38, one more than the 37 table codes other than success.
    for (std::size_t pos = list.find("\n"); pos != std::string::npos; pos = list.find("\n", pos + 1)) ++lines;
    EXPECT_EQ(lines, 38u);
}

// Success exits 0 and code 0 exits 1. 1xx and 2xx codes exit with their own value. 3xx codes map
// down so that 300 gives 44, 304 gives 48 and 311 gives 55, since 311 itself would not fit in an
// 8-bit exit status.
TEST(ResultTable, ExitStatusOfEveryResult)
{
    const struct {
        ResultCode code;
        int status;
    } cases[] = {{-1, 0},    {0, 1},     {101, 101}, {104, 104}, {118, 118},
                 {200, 200}, {206, 206}, {300, 44},  {304, 48},  {311, 55}};
    for (const auto& c : cases) EXPECT_EQ(ExitStatusFromResult(c.code), c.status) << c.code;
    // Every code of the table but success and 0 gets its own, non-zero status.
    std::vector<int> seen;
    // Only success is skipped, so the status of code 0 is also compared with every other status.
    for (const ResultRow& row : ResultTable()) {
        if (row.code == -1) continue;
        const int status = ExitStatusFromResult(row.code);
        EXPECT_NE(status, 0) << row.code;
        for (int other : seen) EXPECT_NE(other, status) << row.code;
        seen.push_back(status);
    }
}

} // namespace
