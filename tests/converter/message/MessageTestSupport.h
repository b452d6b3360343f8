// Helpers of the message converter tests beyond the shared ones: one message of the
// body as the format lays it out, and where each message lands in the file.
#pragma once

#include "Bytes.h"
#include "FileTimes.h"
#include "Files.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "Utf16.h"

#include <cstddef>
#include <cstdint>

namespace msgtest {

using namespace cnvtest;

// One message of the body as the format lays it out: the selected word, the print
// byte length and 64 code words, the display byte length and 15 words, unused
// words 0.
inline Bytes MessageRecord(uint16_t selected, const Words& print, const Words& display)
{
    Bytes out = Word(selected);
    const Bytes printLength = Word(static_cast<uint16_t>(2 * print.size()));
    out.insert(out.end(), printLength.begin(), printLength.end());
    for (size_t i = 0; i < 64; ++i) {
        const Bytes w = Word(i < print.size() ? print[i] : 0);
        out.insert(out.end(), w.begin(), w.end());
    }
    const Bytes displayLength = Word(static_cast<uint16_t>(2 * display.size()));
    out.insert(out.end(), displayLength.begin(), displayLength.end());
    for (size_t i = 0; i < 15; ++i) {
        const Bytes w = Word(i < display.size() ? display[i] : 0);
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

// Offset of message `n` (1-based) in a template-data file: header, count word, then
// 164 bytes per message.
constexpr size_t MessageOffset(int n) { return 128 + 2 + 164 * static_cast<size_t>(n - 1); }

} // namespace msgtest
