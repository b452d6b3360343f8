// Helpers of the bitmap converter tests beyond the shared ones: a decoder of the
// printer's run-length rows written from the format (not from the encoder), and a
// private temporary folder per test.
#pragma once

#include "BmpFile.h"
#include "Bytes.h"
#include "Files.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

// Rows of the printer's run-length code back into bytes: a control byte c below
// 0x80 is followed by c + 1 literal bytes; any other is followed by one byte that
// repeats 257 - c times (0x80: 129 times). Fails the test on a cut-off stream.
inline cnvtest::Bytes UnpackRows(const cnvtest::Bytes& packed)
{
    cnvtest::Bytes out;
    size_t at = 0;
    while (at < packed.size()) {
        const uint8_t c = packed[at++];
        if (c < 0x80) {
            const size_t n = c + 1u;
            if (packed.size() - at < n) {
                ADD_FAILURE() << "literal cut off at " << at;
                break;
            }
            out.insert(out.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
            at += n;
        } else {
            if (at >= packed.size()) {
                ADD_FAILURE() << "run cut off at " << at;
                break;
            }
            out.insert(out.end(), 257u - c, packed[at++]);
        }
    }
    return out;
}

class BitmapTempTest : public cnvtest::TempFolderTest {
protected:
    BitmapTempTest() : TempFolderTest("cnvbmp-") {}
};
