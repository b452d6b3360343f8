// The UI language and locale identifier taken from the locale variables.
#include "platform/process/UiLanguage.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using platform::UiLanguage;

namespace {

// One table row: the locale variables that are set, and the language, country and identifier
// expected from them.
struct LanguageCase {
    std::map<std::string, std::string> env;
    const char* language;
    const char* country;
    uint16_t lcid;
};

TEST(UiLanguage, LocaleVariablesInOrder)
{
    const LanguageCase cases[] = {
        {{}, "en", "US", 1033},
        {{{"LANG", "C.UTF-8"}}, "en", "US", 1033},
        {{{"LANG", "POSIX"}}, "en", "US", 1033},
        {{{"LANG", "C"}}, "en", "US", 1033},
        {{{"LANG", "ja_JP.UTF-8"}}, "ja", "JP", 1041},
        {{{"LANG", "ja"}}, "ja", "JP", 1041},
        {{{"LANG", "JA_jp.eucJP"}}, "ja", "JP", 1041},
        {{{"LANG", "zh_CN.GB2312"}}, "zh", "CN", 2052},
        {{{"LANG", "zh_TW.UTF-8"}}, "zh", "TW", 1028},
        {{{"LANG", "fr_CA.UTF-8@euro"}}, "fr", "CA", 3084},
        {{{"LANG", "de_LU"}}, "de", "LU", 1031},
        {{{"LANG", "xx_YY"}}, "xx", "YY", 0x1000},
        {{{"LANG", "12_34"}}, "en", "US", 1033},
        {{{"LANG", "e"}}, "en", "US", 1033},
        {{{"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", "ko_KR"}, {"LANG", "ja_JP.UTF-8"}}, "de", "DE", 1031},
        {{{"LC_MESSAGES", "ko_KR.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, "ko", "KR", 1042},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "ja_JP.UTF-8"}}, "ja", "JP", 1041},
        {{{"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}}, "en", "US", 1033},
        {{{"LC_CTYPE", "ja_JP.UTF-8"}, {"LANGUAGE", "ja"}}, "en", "US", 1033},
    };
    for (const LanguageCase& c : cases) {
        auto getEnv = [&c](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        // The lookup order is LC_ALL, then LC_MESSAGES, then LANG, with empty values skipped, and
        // C in LC_ALL still wins. LC_CTYPE and LANGUAGE are not read. C, POSIX, C.UTF-8 and values
        // without two leading letters give en US 1033. Letter case is normalised, bare "ja" gains
        // JP, and codeset and @modifier are dropped. An unknown pair keeps its letters with
        // 0x1000, and de_LU shares de_DE's 1031.
        platform::UiLocale locale = UiLanguage::FromEnvironment(getEnv);
        std::string label;
        for (const auto& [k, v] : c.env) label += k + "=" + v + " ";
        EXPECT_EQ(locale.language, c.language) << label;
        EXPECT_EQ(locale.country, c.country) << label;
        EXPECT_EQ(locale.lcid, c.lcid) << label;
    }
}

TEST(UiLanguage, JapaneseTestReadsTheProcessEnvironment)
{
    testenv::ScopedEnv env;
    // Passing null unsets the variable, so only LANG decides the first checks.
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LANG", "ja_JP.UTF-8");
    EXPECT_TRUE(UiLanguage::IsJapaneseUi());
    EXPECT_EQ(UiLanguage::IsoLanguageName(), "ja");
    // LC_MESSAGES outranks LANG, so en_GB takes over and the identifier becomes 2057.
    env.Set("LC_MESSAGES", "en_GB.UTF-8");
    EXPECT_FALSE(UiLanguage::IsJapaneseUi());
    EXPECT_EQ(UiLanguage::Current().lcid, 2057);
}

} // namespace
