// The UI locale key is made once per process: these tests live in their own binary
// so that no other test has made it first.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/Texts.h"

namespace {

TEST(LocaleKey, UiLocaleKeyIsMadeOnceFromTheEnvironment)
{
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(GetUiLocaleKey(), "de_DE");
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(GetUiLocaleKey(), "de_DE") << "kept for the process";
    // A German UI gets the English notice.
    EXPECT_EQ(LoadOpenSourceNotice(), LoadTextResource(kOpenSourceNoticeId));
    unsetenv("LC_ALL");
}

} // namespace
