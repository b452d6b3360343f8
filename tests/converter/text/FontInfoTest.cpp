// The font list: at most 200 faces, names cut to 31 units, family bits, lookup;
// and the fontconfig source behind it.
#include "text/FontInfo.h"
#include "core/ConverterState.h"

#include "Utf16.h"
#include "platform/text/FontList.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <set>

namespace {

// Counts how many faces it hands to the callback, restarting the count on each call, and stops at
// the first face the callback refuses; tests read `offered` to see where the font list ended the
// enumeration.
class FakeFontList : public platform::IFontList {
public:
    void Enumerate(const std::function<bool(const platform::FontFace&)>& onFace) override
    {
        offered = 0;
        for (const auto& face : faces) {
            ++offered;
            if (!onFace(face)) break;
        }
    }
    std::vector<platform::FontFace> faces;
    size_t offered = 0;
};

class FontInfoTest : public testing::Test {
protected:
    // The list is reset before the fake source is installed so each test starts from an empty
    // list; TearDown resets it again so no faces reach the next test.
    void SetUp() override
    {
        ResetConverterState();
        FontInfo::SetSource(&source);
    }
    void TearDown() override { ResetConverterState(); }
    // Appends faces named "Face 0", "Face 1" and so on, each with pitch-and-family 0x22.
    void Offer(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            source.faces.push_back({u"Face " + platform::Utf8ToUtf16(std::to_string(i)), 0x22});
    }

    FakeFontList source;
};

TEST_F(FontInfoTest, HoldsTheFirst200FacesEnumerated)
{
    Offer(250);
    FontInfo().Enumerate();
    ASSERT_EQ(FontInfo::Count(), 200);
    // 201 faces offered means faces 0 to 199 filled the list and face 200 was offered but refused,
    // which ended the enumeration.
    EXPECT_EQ(source.offered, 201u) << "the enumeration goes on after the list is full";
    EXPECT_EQ(FontInfo::At(0).Name(), u"Face 0");
    EXPECT_EQ(FontInfo::At(199).Name(), u"Face 199");
    EXPECT_EQ(FontInfo::Find(u"Face 200"), nullptr);
    // Once the list holds 200 faces, OnFont answers 0 for any further face.
    EXPECT_EQ(FontInfo().OnFont({u"More", 0}), 0);
}

TEST_F(FontInfoTest, KeepsFamilyBitsAndCutsLongNames)
{
    const std::u16string longName(40, u'n');
    const std::u16string pairAtCut = std::u16string(30, u'p') + u"\U0001F600x"; // the pair spans 31..32
    source.faces = {
        {u"Roman Face", 0x12}, {u"Modern Face", 0x31}, {longName, 0x4F}, {pairAtCut, 0x00}, {u"Roman Face", 0x21}};
    FontInfo().Enumerate();
    ASSERT_EQ(FontInfo::Count(), 5);
    // Only the high nibble of the pitch-and-family byte is kept: 0x12 gives 0x10, 0x31 gives 0x30
    // and 0x4F gives 0x40.
    EXPECT_EQ(FontInfo::At(0).family, 0x10);
    EXPECT_EQ(FontInfo::At(1).family, 0x30);
    EXPECT_EQ(FontInfo::At(2).family, 0x40);
    EXPECT_EQ(FontInfo::At(2).Name(), std::u16string(31, u'n'));
    // A cut at 31 units would keep only the high half of the surrogate pair, so the whole pair is
    // dropped and 30 units remain.
    EXPECT_EQ(FontInfo::At(3).Name(), std::u16string(30, u'p'));
    // The first entry of a name wins; names compare exactly.
    ASSERT_NE(FontInfo::Find(u"Roman Face"), nullptr);
    EXPECT_EQ(FontInfo::Find(u"Roman Face")->family, 0x10);
    EXPECT_EQ(FontInfo::Find(u"roman face"), nullptr);
}

TEST_F(FontInfoTest, OnlyResetEmptiesTheList)
{
    Offer(150);
    FontInfo().Enumerate();
    // Enumerate appends without clearing: the second run adds 50 of the 150 faces before the list
    // is full.
    FontInfo().Enumerate(); // appends: 150 + 50
    EXPECT_EQ(FontInfo::Count(), 200);
    ResetConverterState();
    EXPECT_EQ(FontInfo::Count(), 0);
    EXPECT_EQ(FontInfo::Find(u"Face 0"), nullptr);
}

TEST(FontListFamilies, DeriveFromSpacingAndName)
{
    struct FamilyCase {
        const char16_t* name;
        int spacing;
        uint8_t bits;
    };
    // Monospaced spacing or "Mono" in the name give 0x30, "Serif" gives 0x10, "Sans" (also "Sans
    // Serif") gives 0x20, "Script" 0x40, "Decorative" 0x50 and no such word 0.
    const FamilyCase cases[] = {
        {u"Quillon Sans Mono", FC_MONO, 0x30},       {u"Typewell Prime", FC_MONO, 0x30},
        {u"Ledgerline Mono", FC_PROPORTIONAL, 0x30}, {u"Quillon Serif", FC_PROPORTIONAL, 0x10},
        {u"Quillon Sans", FC_PROPORTIONAL, 0x20},    {u"Fennick Sans Serif", FC_PROPORTIONAL, 0x20},
        {u"Inkwell Script", FC_PROPORTIONAL, 0x40},  {u"Some Decorative", FC_PROPORTIONAL, 0x50},
        {u"Plainface", FC_PROPORTIONAL, 0x00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FontList::FamilyBitsFor(c.name, c.spacing), c.bits) << cnvtest::Utf8(c.name);
}

TEST(FontListSystem, ListsEachFamilyOnceWithAName)
{
    std::set<std::u16string> names;
    size_t count = 0;
    platform::SystemFontList().Enumerate([&](const platform::FontFace& face) {
        ++count;
        EXPECT_FALSE(face.faceName.empty());
        // The system source reports only family bits, so the low nibble stays 0.
        EXPECT_EQ(face.pitchAndFamily & 0x0F, 0);
        names.insert(face.faceName);
        return true;
    });
    EXPECT_EQ(names.size(), count) << "a family was listed twice";
    if (count == 0) GTEST_SKIP() << "no fonts installed";
    // The stop signal is obeyed.
    size_t seen = 0;
    // The callback returns false on the first face, so exactly one face is seen whenever any font
    // exists.
    platform::SystemFontList().Enumerate([&](const platform::FontFace&) { return ++seen < 1; });
    EXPECT_EQ(seen, 1u);
}

} // namespace
