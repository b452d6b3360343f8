// The certificate list text on its own: the width of the name column and which
// certificates are listed.
#include <gtest/gtest.h>

#include <string>

#include "answers/CertificateListText.h"

namespace certtest {
namespace {

// The name column is as wide as the longer of the heading word and the longest name. The heading
// row puts five spaces after it and the rows put seven, because "Index     " and "  0       " are
// both ten characters.
TEST(CertificateListTextTest, TheNameColumnIsAsWideAsTheHeadingOrTheLongestName)
{
    const std::string thirty = "ABCDEFGHIJ-ABCDEFGHIJ-ABCDEFGH";
    // The expected spacing is counted from this length: 30 characters plus 7 spaces before the
    // period.
    ASSERT_EQ(thirty.size(), 30u);
    EXPECT_EQ(FormatCertificateList(kClientCertificateHeading, 1, {thirty}, {"2031/1/5"}),
              "Totoal number: 1\n"
              "Index     Certificate Name                   Validity Period\n"
              "  0       ABCDEFGHIJ-ABCDEFGHIJ-ABCDEFGH       2031/1/5");
    EXPECT_EQ(FormatCertificateList(kCaCertificateHeading, 0, {}, {}),
              "Totoal number: 0\n"
              "Index     Certificate Name (CA)     Validity Period");
}

TEST(CertificateListTextTest, OnlyCertificatesWithANameAndAPeriodAreListed)
{
    // Three are announced but there is only one name-and-period pair, so one row is listed: rows
    // stop at the shortest of the three.
    EXPECT_EQ(FormatCertificateList(kClientCertificateHeading, 3, {"A", "B"}, {"2024/1/1"}),
              "Totoal number: 3\n"
              "Index     Certificate Name     Validity Period\n"
              "  0       A                      2024/1/1");
    // A negative count is printed as given and lists nothing.
    EXPECT_EQ(FormatCertificateList(kClientCertificateHeading, -1, {"A"}, {"2024/1/1"}),
              "Totoal number: -1\n"
              "Index     Certificate Name     Validity Period");
}

TEST(CertificateListTextTest, ThePrintersTextIsShownEscapedAndMeasuredAsShown)
{
    // A name that would clear the screen and a period that would forge a line.
    EXPECT_EQ(FormatCertificateList(kClientCertificateHeading, 2, {"\x1b[2JEvil", "B"}, {"2024/1/1", "x\nSucceeded."}),
              "Totoal number: 2\n"
              "Index     Certificate Name     Validity Period\n"
              "  0       \\x1b[2JEvil            2024/1/1\n"
              "  1       B                      x\\nSucceeded.");
    // Width is measured as shown: byte 0x07 becomes the four characters \x07, so the column is 20
    // wide, not 17.
    const std::string wide = std::string(16, 'N') + "\x07";
    EXPECT_EQ(FormatCertificateList(kClientCertificateHeading, 1, {wide}, {"2024/1/1"}),
              "Totoal number: 1\n"
              "Index     Certificate Name         Validity Period\n"
              "  0       NNNNNNNNNNNNNNNN\\x07       2024/1/1");
}

} // namespace
} // namespace certtest
