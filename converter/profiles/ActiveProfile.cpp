// The one per-model source of a converter build: compiled once per library with
// ZENTAG_PROFILE_CODE set to the build's code string (converter/CMakeLists.txt), it
// binds that row of the profile table and carries the build's version block.
//
// Windows keeps version information in a resource; an ELF library has none, so the
// same keys sit in the section ".zentag_version" as "Key=Value" strings, each ended
// by a NUL, where tools can read them without loading the library.
#include "profiles/BuildProfileTable.h"

#include <array>

#ifndef ZENTAG_PROFILE_CODE
#error "ZENTAG_PROFILE_CODE must name the build's code string, e.g. \"4537\""
#endif

namespace {

constexpr size_t kIndex = ProfileIndex(u"" ZENTAG_PROFILE_CODE);
static_assert(kIndex < kBuildProfiles.size(), "ZENTAG_PROFILE_CODE names no row of the profile table");
constexpr const BuildProfile& kProfile = kBuildProfiles[kIndex];

constexpr size_t kVersionBlockSize = 512;

struct VersionBlockBuilder {
    std::array<char, kVersionBlockSize> bytes{};
    size_t used = 0;

    constexpr void Add(std::string_view text)
    {
        for (char c : text) bytes[used++] = c;
    }
    constexpr void Entry(std::string_view key, std::string_view a, std::string_view b = {}, std::string_view c = {})
    {
        Add(key);
        Add("=");
        Add(a);
        Add(b);
        Add(c);
        bytes[used++] = '\0';
    }
};

constexpr std::array<char, kVersionBlockSize> MakeVersionBlock()
{
    VersionBlockBuilder v;
    v.Entry("Language", "0409");
    v.Entry("CodePage", "04B0");
    v.Entry("FileVersion", "1.0.0.0");
    v.Entry("ProductVersion", "1.0.0.0");
    v.Entry("FileDescription", kProfile.modelName);
    v.Entry("InternalName", kProfile.deliverableName);
    v.Entry("OriginalFilename", kProfile.deliverableName, ".dll");
    v.Entry("ProductName", "Morvex for ", kProfile.modelName);
    return v.bytes;
}

[[gnu::used, gnu::section(".zentag_version")]] const std::array<char, kVersionBlockSize> kVersionBlock =
    MakeVersionBlock();

} // namespace

const BuildProfile& ActiveProfile() { return kProfile; }
