#pragma once
// The user's UI language, from LC_ALL, else LC_MESSAGES, else LANG (an empty
// variable counts as unset; LANGUAGE is not read). A locale name has the form
// language[_TERRITORY][.codeset][@modifier]; "C", "POSIX", their ".codeset" forms,
// an unset chain or a name without a 2- or 3-letter language mean English (US).
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct UiLocale {
    std::string language; // ISO 639, lower case: "en", "ja"
    std::string country;  // ISO 3166, upper case: "US", "JP"; empty when not given
    uint16_t lcid = 1033; // the locale identifier of language and country
};

class UiLanguage {
public:
    using EnvReader = std::function<const char*(const char*)>;

    // Of the process environment.
    static UiLocale Current();
    // Of the environment that getEnv reads (for tests).
    static UiLocale FromEnvironment(const EnvReader& getEnv);
    // Of one locale name ("ja_JP.UTF-8").
    static UiLocale FromLocaleName(const std::string& name);

    // The ISO 639 name of the current UI language.
    static std::string IsoLanguageName();
    // True when that name is exactly "ja".
    static bool IsJapaneseUi();
};

} // namespace platform
