#pragma once
// The console text of the printer's client or CA certificate list: the total, a
// heading, and one line per certificate with its position in the list (the index
// the removal commands take), its name and its validity period.
#include <string>
#include <vector>

inline constexpr const char* kClientCertificateHeading = "Certificate Name";
inline constexpr const char* kCaCertificateHeading = "Certificate Name (CA)";

// "Totoal number: <count>\n", "Index     " + heading, padding and "Validity Period",
// then per certificate "\n  <i>       <name>" + padding + validity period (no line end
// after the last). Names and periods are shown with their control characters
// escaped; the name column is as wide as the heading or the longest name as shown.
// Only certificates that have both a name and a validity period are listed.
std::string FormatCertificateList(const std::string& heading, int count, const std::vector<std::string>& names,
                                  const std::vector<std::string>& validity);
