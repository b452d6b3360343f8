/*
 * Maps the status block's error word to a printer state through one ordered table, and turns
 * states and host-resources statuses into text for the user; Describe reads the same table from
 * state back to error words.
 */
#include "connections/PrinterState.h"

#include <array>
#include <cstdio>

namespace {

struct StateRow {
    uint16_t errorWord;
    int32_t state;
};

// Searched in this order; the first equal word wins.
constexpr std::array<StateRow, 17> kStateTable{{
    {0x0000, 0},
    {0x0001, 0x3001},
    {0x0002, 0x3001},
    {0x0010, 0x3003},
    {0x0100, 0x3010},
    {0x0400, 0x3005},
    {0x1000, 0x3006},
    {0x4000, 0x3007},
    {0x0008, 0x3008},
    {0x2000, 0x3013},
    {0x0004, 0x3018},
    {0x8000, 0x5001},
    {0x0040, 0x5003},
    {0x0080, 0x5004},
    {0x0200, 0x5005},
    {0x0800, 0x5010},
    {0x0020, 3},
}};

} // namespace

namespace PrinterState {

int32_t FromErrorWord(uint16_t errorWord)
{
    for (const StateRow& row : kStateTable) {
        if (row.errorWord == errorWord) {
            return row.state;
        }
    }
    // Any word not in the table, e.g. 0x0003 with two bits set, gives Idle, the same as 0x0000.
    return Idle;
}

int32_t FromStatusBlock(const StatusBlock& block) { return FromErrorWord(block.ErrorWord()); }

std::string Describe(int32_t state)
{
    char text[64];
    std::snprintf(text, sizeof text, "printer state 0x%x", static_cast<unsigned>(state));
    std::string line = text;
    std::string words;
    for (const StateRow& row : kStateTable) {
        // Idle is skipped so its description never lists 0x0000; a state that several rows give
        // lists each of them, e.g. 0x3001 gives "error word 0x0001 or 0x0002".
        if (row.state != state || state == Idle) continue;
        std::snprintf(text, sizeof text, "%s0x%04x", words.empty() ? "" : " or ", static_cast<unsigned>(row.errorWord));
        words += text;
    }
    if (!words.empty()) line += " (the printer reports error word " + words + ")";
    return line;
}

std::string DescribeHrPrinterStatus(int value)
{
    // hrPrinterStatus of the host-resources MIB.
    static constexpr const char* kNames[] = {"other", "unknown", "idle", "printing", "warmup"};
    std::string line = "hrPrinterStatus " + std::to_string(value);
    // Values 1 to 5 index kNames from zero: 4 gives "printing"; 0 or 6 get no name.
    if (value >= 1 && value <= 5) line += std::string(" (") + kNames[value - 1] + ")";
    return line;
}

} // namespace PrinterState
