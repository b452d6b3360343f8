// The certificate list text on its own: the width of the name column and which
// certificates are listed.
#include <gtest/gtest.h>

#include <string>

#include "answers/CertificateListText.h"

namespace certtest {
namespace {

TEST(CertificateListTextTest, TheNameColumnIsAsWideAsTheHeadingOrTheLongestName)
{
    const std::string thirty = "ABCDEFGHIJ-ABCDEFGHIJ-ABCDEFGH";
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
    EXPECT_EQ(FormatCertificateList(kClientCertificateHeading, 3, {"A", "B"}, {"2024/1/1"}),
              "Totoal number: 3\n"
              "Index     Certificate Name     Validity Period\n"
              "  0       A                      2024/1/1");
    EXPECT_EQ(FormatCertificateList(kClientCertificateHeading, -1, {"A"}, {"2024/1/1"}),
              "Totoal number: -1\n"
              "Index     Certificate Name     Validity Period");
}

} // namespace
} // namespace certtest
