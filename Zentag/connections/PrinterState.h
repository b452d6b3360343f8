#pragma once
// The printer state derived from the error word of the status block. The word
// is compared whole: a word with several bits set matches no row and is idle.

#include <cstdint>

#include "connections/StatusBlock.h"

namespace PrinterState {
inline constexpr int32_t Idle = 0;

int32_t FromErrorWord(uint16_t errorWord);
int32_t FromStatusBlock(const StatusBlock& block);
} // namespace PrinterState
