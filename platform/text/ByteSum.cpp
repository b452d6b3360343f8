#include "platform/text/ByteSum.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

uint16_t ByteSum16(const uint8_t* bytes, size_t count)
{
    uint64_t total = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Each byte is summed against zero sixteen at a time into two 64-bit lanes,
    // which no file of 4 GiB can fill; two chains keep the adder busy.
    const __m128i zero = _mm_setzero_si128();
    __m128i even = zero, odd = zero;
    for (; count - i >= 32; i += 32) {
        const auto* at = reinterpret_cast<const __m128i*>(bytes + i);
        even = _mm_add_epi64(even, _mm_sad_epu8(_mm_loadu_si128(at), zero));
        odd = _mm_add_epi64(odd, _mm_sad_epu8(_mm_loadu_si128(at + 1), zero));
    }
    const __m128i lanes = _mm_add_epi64(even, odd);
    total = static_cast<uint64_t>(_mm_cvtsi128_si64(lanes)) +
            static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#else
    // Eight bytes at a time into four 16-bit lanes, each taking two bytes a step
    // (at most 510), gathered before a lane could overflow.
    constexpr uint64_t kByteLanes = 0x00FF00FF00FF00FFULL;
    constexpr size_t kStepsPerGather = 128;
    while (count - i >= 8) {
        uint64_t lanes = 0;
        for (size_t step = 0; step < kStepsPerGather && count - i >= 8; ++step, i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            lanes += (word & kByteLanes) + ((word >> 8) & kByteLanes);
        }
        total += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    }
#endif
    for (; i < count; ++i) total += bytes[i];
    return static_cast<uint16_t>(total);
}

} // namespace platform
