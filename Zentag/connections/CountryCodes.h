#pragma once
// The printer reports its country as one character.
#include <string>

// '0'..'8' give the country's three-letter name, any other character itself.
std::string GetCountryCodeString(char code);
