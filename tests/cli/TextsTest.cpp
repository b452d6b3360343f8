/*
 * Checks the program's fixed texts: the usage text, the open-source notice resource and how
 * resource bytes are decoded into UTF-16, the name and version strings, and the UI locale key,
 * which is read once per process and then kept. The notice is checked both through its resource id
 * and through LoadOpenSourceNotice, which picks a notice for the UI locale. Checks that rely on
 * the locale key's first reading stay in their own test case, because the key is fixed for the
 * rest of the process once it has been read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ExpectedUsage.h"
#include "cli/Texts.h"

namespace {

// The usage text shows only what follows the last slash of argv0. When argv0 is null, or ends in a
// slash so that no name follows it, the default program name is shown instead.
TEST(Texts, UsageTextIsExactAndNamesTheProgramAsStarted)
{
    const struct {
        const char* argv0;
        const char* shown;
    } cases[] = {
        {"/usr/bin/Zentag", "Zentag"}, {"./build/bin/zentag-1", "zentag-1"}, {"Zentag", "Zentag"}, {nullptr, "Zentag"},
        {"/usr/bin/", "Zentag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv0 != nullptr ? c.argv0 : "(null)");
        const std::string usage = GetUsageText(c.argv0);
        EXPECT_EQ(usage, ExpectedUsage(c.shown));
        // The dashes line really is 71 long.
        EXPECT_EQ(usage.find('\n'), 71u);
    }
}

// Maps each UTF-16 unit below 0x80 to the same char and every other unit to '?', so that the
// substring checks below can run on a std::string. The loop above has already asserted that all
// units are ASCII.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(Texts, NoticeNamesCJsonAndCarriesItsWholeMitLicenceInAsciiCrLfLines)
{
    std::u16string notice = LoadTextResource(kOpenSourceNoticeId);
    ASSERT_FALSE(notice.empty());
    // The decoded notice must not begin with a U+FEFF unit, so a byte order mark in the resource
    // bytes is not kept as text.
    EXPECT_NE(notice[0], u'\uFEFF');
    for (char16_t c : notice) ASSERT_LT(c, 0x80) << "ASCII only";
    std::string text = Narrow(notice);
    EXPECT_EQ(text.rfind("This program includes the open-source software cJSON", 0), 0u) << text;
    for (const char* part : {
             "Copyright (c) ",
             "Dave Gamble and cJSON contributors\r\n",
             "Permission is hereby granted, free of charge, to any person obtaining a\r\n",
             "The above copyright notice and this permission notice shall be included in\r\n",
             "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part;
    // 27 is the length of "DEALINGS IN THE SOFTWARE.\r\n": 25 characters plus CR and LF. The
    // notice must end exactly there, with nothing after the last line end.
    EXPECT_EQ(text.substr(text.size() - 27), "DEALINGS IN THE SOFTWARE.\r\n") << text;
    EXPECT_EQ(text.find(" * "), std::string::npos) << "comment marks are stripped";
    // Every LF must follow a CR. The i > 0 test keeps a line feed at index 0 from reading before
    // the start of the text.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    }
    EXPECT_EQ(LoadOpenSourceNotice(), notice);
    // An id with no resource behind it gives an empty string rather than failing.
    EXPECT_TRUE(LoadTextResource(114).empty());
}

// The bytes are UTF-16LE, two per unit. A leading FF FE pair is dropped only when text follows it,
// decoding stops at the first zero unit, and a lone last byte is ignored.
TEST(Texts, ResourcesDecodeTheSameWithAndWithoutByteOrderMark)
{
    struct Case {
        const char* name;
        std::basic_string<uint8_t> bytes;
        std::u16string text;
    } cases[] = {
        {"with mark", {0xFF, 0xFE, 'H', 0, 'i', 0}, u"Hi"},
        {"without mark", {'H', 0, 'i', 0}, u"Hi"},
        {"ends at NUL", {0xFF, 0xFE, 'H', 0, 0, 0, 'i', 0}, u"H"},
        {"non-ASCII unit", {0xE9, 0x00, 0x00, 0x4E}, u"\u00E9\u4E00"},
        {"odd last byte dropped", {'H', 0, 'i'}, u"H"},
        {"a mark alone is text", {0xFF, 0xFE}, u"\uFEFF"},
        {"empty", {}, u""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeTextResource(c.bytes.data(), c.bytes.size()), c.text) << c.name;
    // A null pointer gives an empty string even when a nonzero length is passed with it.
    EXPECT_TRUE(DecodeTextResource(nullptr, 4).empty());
}

// A null name pointer makes the call fail without writing the version. On success the version is
// the project version with ".0" appended, and it must hold exactly three dots.
TEST(Texts, VersionStringsComeFromTheProjectVersion)
{
    std::string name = "unchanged";
    std::string version = "unchanged";
    EXPECT_FALSE(GetVersionStrings(nullptr, &version));
    EXPECT_EQ(version, "unchanged");
    ASSERT_TRUE(GetVersionStrings(&name, &version));
    EXPECT_EQ(name, "Tarvell Zentag Command Line Tool");
    EXPECT_EQ(version, ZENTAG_VERSION_STRING ".0");
    int dots = 0;
    for (char c : version) dots += c == '.';
    EXPECT_EQ(dots, 3);
}

// The UI locale key is made once per process: CTest runs every test case in a
// process of its own, so no other test has made it first.
TEST(LocaleKey, UiLocaleKeyIsMadeOnceFromTheEnvironment)
{
    // The key is LC_ALL without its encoding suffix: "de_DE.UTF-8" gives "de_DE".
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(GetUiLocaleKey(), "de_DE");
    // Changing LC_ALL after the first call has no effect, because the key read by the first call
    // is kept.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(GetUiLocaleKey(), "de_DE") << "kept for the process";
    // A German UI gets the English notice.
    EXPECT_EQ(LoadOpenSourceNotice(), LoadTextResource(kOpenSourceNoticeId));
    unsetenv("LC_ALL");
}

} // namespace
