/*
 * Maps the printer's one-character country report to a three-letter name for '0' through '8'.
 */
#include "connections/CountryCodes.h"

std::string GetCountryCodeString(char code)
{
    switch (code) {
    case '0':
        return "USA";
    case '1':
        return "JPN";
    case '2':
        return "CHN";
    case '3':
        return "KOR";
    case '4':
        return "TWN";
    case '5':
        return "RUS";
    case '6':
        return "THA";
    case '7':
        return "VNM";
    case '8':
        return "ARE";
    default:
        // Any other character comes back as a one-character string, e.g. '9' gives "9".
        return std::string(1, code);
    }
}
