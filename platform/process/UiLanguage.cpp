/*
 * Turns a POSIX locale name into a language, country and locale identifier, choosing the name from
 * the first non-empty of LC_ALL, LC_MESSAGES and LANG. Current reads the process environment
 * through FromEnvironment, which hands that value to FromLocaleName. IsoLanguageName and
 * IsJapaneseUi call Current each time, so they see later environment changes. A name whose
 * language does not parse gives English (US, 1033).
 */
#include "platform/process/UiLanguage.h"

#include <cstdlib>

namespace platform {

namespace {

struct LocaleRow {
    const char* language;
    const char* country;
    uint16_t lcid;
};

// The first row of a language is its default country. A language that no row
// names gets the identifier of a locale without one (0x1000).
constexpr LocaleRow kLocales[] = {
    {"en", "US", 1033}, {"en", "GB", 2057}, {"en", "AU", 3081}, {"en", "CA", 4105}, {"ja", "JP", 1041},
    {"zh", "CN", 2052}, {"zh", "TW", 1028}, {"zh", "HK", 3076}, {"zh", "SG", 4100}, {"ko", "KR", 1042},
    {"de", "DE", 1031}, {"de", "AT", 3079}, {"de", "CH", 2055}, {"fr", "FR", 1036}, {"fr", "BE", 2060},
    {"fr", "CA", 3084}, {"fr", "CH", 4108}, {"it", "IT", 1040}, {"es", "ES", 3082}, {"es", "MX", 2058},
    {"pt", "BR", 1046}, {"pt", "PT", 2070}, {"nl", "NL", 1043}, {"nl", "BE", 2067}, {"ru", "RU", 1049},
    {"uk", "UA", 1058}, {"pl", "PL", 1045}, {"cs", "CZ", 1029}, {"sk", "SK", 1051}, {"hu", "HU", 1038},
    {"ro", "RO", 1048}, {"bg", "BG", 1026}, {"el", "GR", 1032}, {"tr", "TR", 1055}, {"sv", "SE", 1053},
    {"da", "DK", 1030}, {"fi", "FI", 1035}, {"nb", "NO", 1044}, {"he", "IL", 1037}, {"ar", "SA", 1025},
    {"th", "TH", 1054}, {"vi", "VN", 1066}, {"id", "ID", 1057},
};
constexpr uint16_t kLocaleWithoutId = 0x1000;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

UiLocale English() { return UiLocale{"en", "US", 1033}; }

} // namespace

// Traces: "ja_JP.UTF-8" gives base "ja_JP", so "ja", "JP" and 1041. "de" gets the first de row, so
// country "DE" and 1031. "fr_LU" matches no row, so it takes 1036 but keeps "LU". "xx_YY" keeps
// 0x1000.
UiLocale UiLanguage::FromLocaleName(const std::string& name)
{
    // language[_TERRITORY][.codeset][@modifier]
    std::string base = name.substr(0, name.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") return English();
    size_t underscore = base.find('_');
    std::string language = base.substr(0, underscore);
    std::string country = underscore == std::string::npos ? "" : base.substr(underscore + 1);

    if (language.size() < 2 || language.size() > 3) return English();
    for (char& c : language) {
        if (!IsLetter(c)) return English();
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    bool countryOk = country.size() >= 2 && country.size() <= 3;
    for (char& c : country) {
        if (!IsLetter(c) && !IsDigit(c)) countryOk = false;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (!countryOk) country.clear();

    UiLocale locale{language, country, kLocaleWithoutId};
    const LocaleRow* languageDefault = nullptr;
    for (const LocaleRow& row : kLocales) {
        if (language != row.language) continue;
        if (!languageDefault) languageDefault = &row;
        // Every row has a country, so an empty country never matches here and falls through to the
        // language default below.
        if (country == row.country) {
            locale.lcid = row.lcid;
            return locale;
        }
    }
    if (languageDefault) {
        locale.lcid = languageDefault->lcid;
        if (locale.country.empty()) locale.country = languageDefault->country;
    }
    return locale;
}

UiLocale UiLanguage::FromEnvironment(const EnvReader& getEnv)
{
    // The first set variable decides even if its name does not parse: LC_ALL="x" with LANG=ja_JP
    // gives English.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getEnv(variable);
        if (value != nullptr && value[0] != '\0') return FromLocaleName(value);
    }
    return English();
}

UiLocale UiLanguage::Current()
{
    return FromEnvironment([](const char* name) { return std::getenv(name); });
}

std::string UiLanguage::IsoLanguageName() { return Current().language; }

bool UiLanguage::IsJapaneseUi() { return IsoLanguageName() == "ja"; }

} // namespace platform
