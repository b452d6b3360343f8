#pragma once
// Parameterised tests print their parameter into the test's name: these keep
// those names short and made of letters, digits, '_' and '-' only.
#include <ostream>
#include <string>

namespace rivlet2test {

inline std::string ParamName(const std::string& text)
{
    if (text.empty()) return "empty";
    std::string name;
    for (char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        name += plain ? c : '_';
    }
    return name;
}

} // namespace rivlet2test
