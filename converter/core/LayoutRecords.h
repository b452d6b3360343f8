#pragma once
// Two plain records of the layout reader (layout/reader/LyfFile.h), kept here
// because the converter's process state holds one of each: the print area of the
// layout being converted and the font record the reader fills.
#include <array>
#include <cstdint>
#include <string>

// A rectangle in layout units: left, top, right, bottom (x, y, x, y).
struct LyfRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const LyfRect&) const = default;
};

// A text's Font value: the face name, then seven integers (the sixth is the size).
struct LyfFont {
    std::u16string face;
    std::array<int32_t, 7> values{};
};
