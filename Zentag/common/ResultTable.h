#pragma once
// The program's result codes and their texts. -1 is success; every other code the
// program reports is a row of the table. The exit status is derived from the code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using ResultCode = int32_t;

inline constexpr ResultCode kResultSuccess = -1;

// Longest file path or queue name the commands accept (longer gives 103).
inline constexpr std::size_t kMaxPathLength = 259;

struct ResultRow {
    ResultCode code;
    std::string text;
};

// The 38 rows in table order, success first. Built before main runs, read-only after.
const std::vector<ResultRow>& ResultTable();

// "Succeeded." for -1, "%04d\t<text>" for any other code of the table, "" otherwise.
std::string GetResultMessage(ResultCode code);

// A shell reads 0 as success: -1 exits 0, result 0 exits 1, every other code exits
// with its low 8 bits (the printed line keeps the full code).
int ExitStatusFromResult(ResultCode code);

// "*** SDK Error Code ***\r\n", then "%04d <text>\r\n" for every row but success.
std::string FormatErrorList();
