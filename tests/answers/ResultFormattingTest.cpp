// The answer texts of the media and certificate-upload queries. Every expected
// text is written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "answers/ResultFormatting.h"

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
    // Series '6' lists the name with form length and bottom margin, with zeros shown as "-".
    // Series '4' and '7' give continuous tape by width for types 0x0A and 0x4A, and die-cut labels
    // by width and length for 0x0B and 0xA0. A default MediaInfo is a die-cut 0mm x 0mm.
    for (const auto& c : cases) EXPECT_EQ(FormatMediaInfo(c.info), c.text);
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
        // The string starts as "prev:" so the check shows that the call appends the name rather
        // than replacing what is there.
        std::string name = "prev:";
        // Only result 0 returns -1; every other listed result returns 301, whether it is named or
        // not. 4 to 6, 16 and -1 read Unknown Error.
        EXPECT_EQ(GetEapResultString(c.result, &name), c.result == 0 ? -1 : 301) << c.result;
        EXPECT_EQ(name, std::string("prev:") + c.name);
    }
    // With a null string pointer the code is still returned.
    EXPECT_EQ(GetEapResultString(3, nullptr), 301);
}

} // namespace
