// DateTimeField: what a "{{Date,...}}" or "{{Time,...}}" token of a layout text
// asks the printer to show, and its 29-word record: F750, the format code, the sign
// of the offset, 19 space codes, six offset slots (years, months, weeks, days,
// hours, minutes), F751. The slot of the offset's unit holds its absolute value,
// every other slot 0x1000; all six are 0x1000 when the token has no valid offset.
//
// The token's inner text is "format" or "format,offset": the first comma not
// written "\," divides them. The format is compared after dropping every "\,", "'",
// blank and "." (0x10 when no entry matches); the offset is a unit letter (Y/y,
// m, W/w, D/d, H/h, M) and a signed decimal of 1 to 999 in absolute value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct DateTimeField {
    static constexpr uint16_t kRecordStart = 0xF750;
    static constexpr uint16_t kRecordEnd = 0xF751;
    static constexpr uint16_t kNoOffset = 0x1000;
    static constexpr uint16_t kDefaultFormat = 0x10;
    static constexpr size_t kSpaceWords = 19;
    static constexpr size_t kSlots = 6;
    static constexpr size_t kRecordWords = 29;

    uint16_t formatCode = kDefaultFormat;
    uint16_t negative = 0;
    std::array<uint16_t, kSlots> slots{kNoOffset, kNoOffset, kNoOffset, kNoOffset, kNoOffset, kNoOffset};

    // The field of a token's inner text (what stands between "{{Date," or
    // "{{Time," and the first "}").
    static DateTimeField Parse(std::u16string_view inner);

    // The format text as it is compared: without "\,", "'", " " and ".".
    static std::u16string NormaliseFormat(std::u16string_view format);
    // The code of a normalised format; kDefaultFormat when it is not listed.
    static uint16_t FormatCode(std::u16string_view normalised);

    // The record with `spaceCode` (the printer code of a space) in words 3 to 21.
    std::array<uint16_t, kRecordWords> Record(uint16_t spaceCode) const;

    bool operator==(const DateTimeField&) const = default;
};
