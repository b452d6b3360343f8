#include "answers/CertificateListText.h"

#include <algorithm>

std::string FormatCertificateList(const std::string& heading, int count, const std::vector<std::string>& names,
                                  const std::vector<std::string>& validity)
{
    const size_t listed = std::min({count > 0 ? static_cast<size_t>(count) : size_t{0}, names.size(), validity.size()});
    size_t width = heading.size();
    for (size_t i = 0; i < listed; ++i) width = std::max(width, names[i].size());

    std::string text = "Totoal number: " + std::to_string(count) + "\n";
    text += "Index     " + heading + std::string(width - heading.size() + 5, ' ') + "Validity Period";
    for (size_t i = 0; i < listed; ++i) {
        text += "\n  " + std::to_string(i) + std::string(7, ' ') + names[i] +
                std::string(width - names[i].size() + 7, ' ') + validity[i];
    }
    return text;
}
