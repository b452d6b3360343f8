// CTextScan: the scanning of a layout text that the text records, the date/time
// fields, the barcode data and the format section share: Num fields, date/time
// tokens, escaped commas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CTextScan {
public:
    // The length of "{{Date," and of "{{Time,".
    static constexpr size_t kTokenOpenLength = 7;

    // A text with its Num fields resolved: p3 of each field in place of the field,
    // and the positions of the first field's p3 in `text` (-1 without a field).
    // `literal` marks the braces that were written quoted, "'{{'" and "'}}'": they
    // stand for themselves and neither open nor close a date/time token.
    struct NumFieldText {
        std::u16string text;
        std::vector<bool> literal;
        int32_t start = -1;
        int32_t end = -1;
        bool HasField() const { return start >= 0; }
    };

    static NumFieldText ParseNumFields(std::u16string_view text);
    // "{{Date," or "{{Time," at `i`, with a closing "}}" after it; braces marked in
    // `literal` count as neither.
    static bool IsDateTimeToken(std::u16string_view text, size_t i, const std::vector<bool>& literal = {});
    // The first "}}" at or after `start` that is not written "'}}'" and has no brace
    // marked in `literal`; -1 when none.
    static int64_t FindTokenEnd(std::u16string_view text, size_t start, const std::vector<bool>& literal = {});
    // The first comma at or after `start` not written "\,"; "\\" is passed over
    // whole. The text's length when there is none.
    static size_t FindComma(std::u16string_view text, size_t start);

    // The unit at `i` is marked in `literal` (a brace that was written quoted).
    static bool IsLiteral(const std::vector<bool>& literal, size_t i);
    // "'{{'" or "'}}'" at `i`.
    static bool IsQuotedBraces(std::u16string_view text, size_t i);
};
