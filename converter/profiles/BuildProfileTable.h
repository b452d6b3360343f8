// The seven converter builds. A new model is one more row here and one more code in
// converter/CMakeLists.txt; the checks below refuse a row whose values do not follow
// from one another.
#pragma once

#include "profiles/BuildProfile.h"

#include <array>
#include <cstddef>
#include <utility>

inline constexpr std::array<BuildProfile, 7> kBuildProfiles = {{
    // name        model        series model code   family                  R    H     L      C      row  maps
    {"QTRN4537", "HX-5170K", 0x37, 0x45, u"4537", PrinterFamily::First, 203, 576, 23976, 85038, 98,
     CodeMapForm::Dpi200},
    {"QTRN4637", "HX-5190KL", 0x37, 0x46, u"4637", PrinterFamily::First, 203, 576, 23976, 85038, 98,
     CodeMapForm::Dpi200},
    {"QTRN4336", "WN-614", 0x36, 0x43, u"4336", PrinterFamily::Second, 200, 1728, 23622, 85039, 290,
     CodeMapForm::Dpi200},
    {"QTRN4536", "WN-654", 0x36, 0x45, u"4536", PrinterFamily::Second, 200, 1728, 23622, 85039, 290,
     CodeMapForm::Dpi200},
    {"QTRN4736", "WN-675", 0x36, 0x47, u"4736", PrinterFamily::Second, 300, 2592, 35433, 85039, 434,
     CodeMapForm::Dpi300},
    {"QTRN4436", "WN-615", 0x36, 0x44, u"4436", PrinterFamily::Second, 300, 2592, 35433, 85039, 434,
     CodeMapForm::Dpi300},
    {"QTRN4636", "WN-655", 0x36, 0x46, u"4636", PrinterFamily::Second, 300, 2592, 35433, 85039, 434,
     CodeMapForm::Dpi300},
}};

// Index of the profile with this code string; kBuildProfiles.size() when none.
constexpr size_t ProfileIndex(std::u16string_view codeString)
{
    for (size_t i = 0; i < kBuildProfiles.size(); ++i)
        if (kBuildProfiles[i].codeString == codeString) return i;
    return kBuildProfiles.size();
}

namespace build_profile_checks {

template <size_t I>
constexpr bool RowIsConsistent()
{
    constexpr const BuildProfile& p = kBuildProfiles[I];
    static_assert(CodeStringMatches(p), "code string must be model code then series code in lower-case hex");
    static_assert(DeliverableNameMatches(p), "deliverable name must be QTRN + code string");
    static_assert(p.maxLength == MaxLengthAt(p.resolution), "L must be 3000 mm at R, truncated");
    static_assert(p.rightClamp == RightClampFor(p.maxLength, p.resolution), "C must be L * 720 / R, truncated");
    static_assert(p.rowBuffer == RowBufferFor(p.headWidth), "row buffer must be H/8*4/3+2");
    static_assert(CodeMapsMatch(p), "the 300 dpi code maps belong to exactly the 300 dpi builds");
    static_assert(!p.modelName.empty(), "every build names its model");
    static_assert(ProfileIndex(p.codeString) == I, "code strings must be unique");
    return true;
}

template <size_t... I>
constexpr bool AllRowsConsistent(std::index_sequence<I...>)
{
    return (RowIsConsistent<I>() && ...);
}

static_assert(AllRowsConsistent(std::make_index_sequence<kBuildProfiles.size()>{}));

} // namespace build_profile_checks
