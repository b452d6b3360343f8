// The answer texts of the information queries. Every expected text is written out
// by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "answers/CommandOutput.h"
#include "answers/ResultFormatting.h"
#include "connections/CountryCodes.h"
#include "answers/FontListText.h"

namespace {

TEST(ResultFormatting, MediaInfo)
{
    auto media = [](char series, int32_t type, int32_t width, int32_t length, const char* name, int32_t form,
                    int32_t margin) {
        MediaInfo m;
        m.series = series;
        m.mediaType = type;
        m.width = width;
        m.length = length;
        m.name = name;
        m.formLength = form;
        m.bottomMargin = margin;
        return m;
    };
    const struct {
        MediaInfo info;
        const char* text;
    } cases[] = {
        {media('6', 0, 0, 0, "-", 0, 0), "-, Form Length: - Lines, Bottom Margin: - Lines"},
        {media('6', 0x0A, 62, 0, "Letter", 66, 3), "Letter, Form Length: 66 Lines, Bottom Margin: 3 Lines"},
        {media('4', 0x4A, 62, 0, "-", 0, 0), "Continuous Length Tape, 62mm"},
        {media('7', 0x0A, 12, 0, "-", 0, 0), "Continuous Length Tape, 12mm"},
        {media('4', 0x0B, 62, 29, "-", 0, 0), "Die-cut Label / Media With Marks, 62mm x 29mm"},
        {media('7', 0xA0, 62, 100, "-", 0, 0), "Die-cut Label / Media With Marks, 62mm x 100mm"},
        {MediaInfo(), "Die-cut Label / Media With Marks, 0mm x 0mm"},
    };
    // Series '6' shows the media name with form length and bottom margin, and a zero prints as
    // "-". Series '4' and '7' show continuous tape by width alone for types 0x0A and 0x4A. Types
    // 0x0B and 0xA0, and a default MediaInfo, show die-cut width by length.
    for (const auto& c : cases) EXPECT_EQ(FormatMediaInfo(c.info), c.text);
}

TEST(ResultFormatting, CountryCodes)
{
    const struct {
        char code;
        const char* name;
    } cases[] = {{'0', "USA"}, {'1', "JPN"}, {'2', "CHN"}, {'3', "KOR"}, {'4', "TWN"}, {'5', "RUS"},
                 {'6', "THA"}, {'7', "VNM"}, {'8', "ARE"}, {'9', "9"},   {'A', "A"}};
    for (const auto& c : cases) EXPECT_EQ(GetCountryCodeString(c.code), c.name) << c.code;
    // An unlisted code comes back as the character itself, so '\0' gives a one-character string
    // holding a zero byte rather than an empty string.
    EXPECT_EQ(GetCountryCodeString('\0'), std::string(1, '\0'));
}

TEST(ResultFormatting, CertificateUploadResults)
{
    const struct {
        int result;
        const char* name;
    } cases[] = {
        {0, "EAP_RESULT_OK"},
        {1, "EAP_RESULT_NG"},
        {2, "EAP_RESULT_NG_REQUIRE_X509_PEM"},
        {3, "EAP_RESULT_NG_CACERT_TOO_LONG"},
        {4, "Unknown Error"},
        {5, "Unknown Error"},
        {6, "Unknown Error"},
        {7, "EAP_RESULT_NG_NOT_EMPTY_CACERT"},
        {8, "EAP_RESULT_NG_REQUIRE_PKCS12"},
        {9, "EAP_RESULT_NG_UNSUPPORTED_PUBKEY_CRYPTOSYSTEM"},
        {10, "EAP_RESULT_NG_RSA_KEY_LEN_TOO_LONG"},
        {11, "EAP_RESULT_NG_CERT_AND_PRIKEY_TOO_LONG"},
        {12, "EAP_RESULT_NG_NOT_NEED_PASSWD"},
        {13, "EAP_RESULT_NG_NEED_PASSWD"},
        {14, "EAP_RESULT_NG__PASSWD_ERROR"},
        {15, "EAP_RESULT_NG_WRONG_PASSWD"},
        {16, "Unknown Error"},
        {-1, "Unknown Error"},
    };
    for (const auto& c : cases) {
        std::string name = "prev:";
        // The name is appended to what the string already holds. Result 0 returns -1 and each
        // other listed result returns 301; 4 to 6, 16 and -1 all read Unknown Error.
        EXPECT_EQ(GetEapResultString(c.result, &name), c.result == 0 ? -1 : 301) << c.result;
        EXPECT_EQ(name, std::string("prev:") + c.name);
    }
    // A null name pointer is accepted, and the code is still returned.
    EXPECT_EQ(GetEapResultString(3, nullptr), 301);
}

// Packs the record that Assign reads: the index at byte 0, up to 32 name bytes from byte 2, and
// the size little-endian in bytes 36 to 39.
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
    // Kilobytes are rounded down and given thousands commas: 204800 gives 200, 1023 gives 0 and
    // 1234567890 gives 1,205,632. A 32-byte name runs past its column.
    EXPECT_EQ(FormatFontList({Font(3, "MyFont", 204800), Font(255, "%s", 1023), Font(0, longName.c_str(), 1234567890)}),
              "Index Font                 Size"
              "\n  3   MyFont              200KB"
              "\n255   %s                    0KB"
              "\n  0   NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN 1,205,632KB");
}

TEST(CommandOutput, StorageAndBufferTexts)
{
    // The label is kept as given, and the kilobytes, rounded down, are right-aligned in nine
    // characters: 1048576 gives "  1,024KB". A wider figure such as 4,194,303KB is not cut.
    EXPECT_EQ(FormatStorageText("All Storage Space     ", 1048576), "All Storage Space       1,024KB");
    EXPECT_EQ(FormatStorageText("Storage Available     ", 1023), "Storage Available           0KB");
    EXPECT_EQ(FormatStorageText("x", 4294967295u), "x4,194,303KB");
    const uint8_t bytes[] = {0x00, 0x1b, 0xff, 0x0a};
    // Bytes print as lower-case hex without padding (0x00 prints as 0x0), joined by ", ". A zero
    // length leaves nothing after the content label.
    EXPECT_EQ(FormatReadBufferText(bytes, 4), "Read length: 4\nRead Content: 0x0, 0x1b, 0xff, 0xa");
    EXPECT_EQ(FormatReadBufferText(bytes, 1), "Read length: 1\nRead Content: 0x0");
    EXPECT_EQ(FormatReadBufferText(bytes, 0), "Read length: 0\nRead Content: ");
}

} // namespace
