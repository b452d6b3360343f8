// The font list's text. Every expected text is written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "answers/FontListText.h"

namespace {

// Packs the 40-byte record that Assign reads: the index in byte 0, up to 32 name bytes from byte 2
// (with no terminator when there are 32), and the size little-endian in bytes 36 to 39.
UserFontEntry Font(uint8_t index, const char* name, uint32_t size)
{
    uint8_t bytes[40] = {};
    bytes[0] = index;
    std::memcpy(bytes + 2, name, std::min<std::size_t>(std::strlen(name), 32));
    bytes[36] = static_cast<uint8_t>(size);
    bytes[37] = static_cast<uint8_t>(size >> 8);
    bytes[38] = static_cast<uint8_t>(size >> 16);
    bytes[39] = static_cast<uint8_t>(size >> 24);
    UserFontEntry entry;
    entry.Assign(bytes, sizeof bytes);
    return entry;
}

TEST(FontListText, EmptyAndFilledLists)
{
    EXPECT_EQ(FormatFontList({}), "No font was found.");
    const std::string longName(32, 'N'); // fills the field without a terminator
    // Sizes are shown as whole kilobytes, rounded down, with thousands commas: 204800 gives 200,
    // 1023 gives 0 and 1234567890 gives 1,205,632. "%s" appears as it is.
    EXPECT_EQ(FormatFontList({Font(3, "MyFont", 204800), Font(255, "%s", 1023), Font(0, longName.c_str(), 1234567890)}),
              "Index Font                 Size"
              "\n  3   MyFont              200KB"
              "\n255   %s                    0KB"
              "\n  0   NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN 1,205,632KB");
}

TEST(FontListText, ThePrintersNamesAreShownEscaped)
{
    // Control bytes in names are shown as escapes such as \r and \n, so a name cannot begin a new
    // line.
    EXPECT_EQ(FormatFontList({Font(1, "\x1b]0;x\x07", 1024), Font(2, "A\r\nSucceeded.", 2048)}),
              "Index Font                 Size"
              "\n  1   \\x1b]0;x\\x07          1KB"
              "\n  2   A\\r\\nSucceeded.       2KB");
}

} // namespace
