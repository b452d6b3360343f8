// The program's folder and the own name that the program-name modes look at.
#include "platform/process/ProgramInfo.h"

#include <gtest/gtest.h>

using platform::ProgramInfo;

namespace {

TEST(ProgramInfo, FolderIsWhereTheBinaryLiesWithATrailingSlash)
{
    // The expected folder is TEST_BINARY_DIR with a single slash appended.
    EXPECT_EQ(ProgramInfo::ProgramFolder(), std::string(TEST_BINARY_DIR) + "/");
}

TEST(ProgramInfo, NameDropsFolderAndOnlyAFinalExe)
{
    struct {
        const char* argv0;
        const char* name;
    } cases[] = {
        {"/opt/zentag/Zentag", "Zentag"},
        {"./Zentag", "Zentag"},
        {"Zentag", "Zentag"},
        {"/opt/IP_10.0.0.5", "IP_10.0.0.5"},
        {"IP_10.0.0.5.exe", "IP_10.0.0.5"},
        {"/opt/Label 1.exe", "Label 1"},
        {"C:\\Tools\\Label 1.exe", "Label 1"},
        {"Zentag.EXE", "Zentag"},
        {"a.exe.exe", "a.exe"},
        {"tool.bin", "tool.bin"},
        {"Label 1.exe ", "Label 1.exe "},
        {".exe", ".exe"},
        {"/opt/dir/", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgramInfo::ProgramName(c.argv0), c.name) << (c.argv0 ? c.argv0 : "(null)");
}

} // namespace
