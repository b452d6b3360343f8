#pragma once
// The printer state derived from the error word of the status block. The word
// is compared whole: a word with several bits set matches no row and is idle.

#include <cstdint>
#include <string>

#include "connections/StatusBlock.h"

namespace PrinterState {
inline constexpr int32_t Idle = 0;

int32_t FromErrorWord(uint16_t errorWord);
int32_t FromStatusBlock(const StatusBlock& block);

// A state for the user: its code in hex and what the table holds for it, the error
// word(s) of the status block that give it ("printer state 0x3013 (the printer
// reports error word 0x2000)"); a code the table does not give stands alone.
std::string Describe(int32_t state);

// The host-resources printer status a network printer reports while it is busy,
// with its standard name where it has one ("hrPrinterStatus 4 (printing)").
inline constexpr int kHrPrinterIdle = 3;
std::string DescribeHrPrinterStatus(int value);
} // namespace PrinterState
