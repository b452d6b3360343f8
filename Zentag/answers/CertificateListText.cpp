/*
 * Builds the console table of a certificate list from parallel name and validity vectors. Names
 * are escaped first, and the longest escaped name (or the heading, if wider) sets the column width
 * that every row is padded to.
 */
#include "answers/CertificateListText.h"

#include <algorithm>

#include "common/StringUtils.h"

std::string FormatCertificateList(const std::string& heading, int count, const std::vector<std::string>& names,
                                  const std::vector<std::string>& validity)
{
    // A negative count lists nothing. For example, count 5 with 3 names and 4 periods lists 3
    // rows, while the total line still shows 5.
    const size_t listed = std::min({count > 0 ? static_cast<size_t>(count) : size_t{0}, names.size(), validity.size()});
    // The names and periods are the printer's text: shown escaped, and the columns
    // measured as shown.
    std::vector<std::string> shownNames;
    size_t width = heading.size();
    for (size_t i = 0; i < listed; ++i) {
        shownNames.push_back(EscapeControlCharacters(names[i]));
        width = std::max(width, shownNames.back().size());
    }

    std::string text = "Totoal number: " + std::to_string(count) + "\n";
    // The pad is width minus heading length plus 5: a 16-character heading with a 20-character
    // longest name gets 9 blanks.
    text += "Index     " + heading + std::string(width - heading.size() + 5, ' ') + "Validity Period";
    for (size_t i = 0; i < listed; ++i) {
        text += "\n  " + std::to_string(i) + std::string(7, ' ') + shownNames[i] +
                std::string(width - shownNames[i].size() + 7, ' ') + EscapeControlCharacters(validity[i]);
    }
    return text;
}
