#pragma once
// The pace of the end-to-end tests: the program's waits and the simulator's delays
// run on one clock scaled by ZENTAG_TIME_SCALE, and every fixture takes the factor
// from here, so that one change moves them all.
#include <chrono>
#include <cstdint>

namespace harness {

// One program second lasts this long: the program's shortest waits for an answer
// (a status pass of 2 s) still last half a real second, which the simulator meets
// on a loaded machine.
inline constexpr double kEndToEndTimeScale = 0.25;
// The same factor as ZENTAG_TIME_SCALE is given it.
inline constexpr const char* kEndToEndTimeScaleText = "0.25";

// For a run whose point is to wait out one of the program's longest limits (the
// 600 s of a transfer): at the usual scale such a run would outlast the harness.
// Only runs that meet no short wait of the program may take it.
inline constexpr const char* kLongLimitTimeScaleText = "0.05";

// How long a wait of the program lasts under that scale.
inline std::chrono::milliseconds ScaledWait(int64_t programMs)
{
    return std::chrono::milliseconds(static_cast<int64_t>(static_cast<double>(programMs) * kEndToEndTimeScale));
}

} // namespace harness
