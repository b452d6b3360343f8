/*
 * Sets up and tears down the per-test environment, writes registry hives into the test root's
 * system image, and reads or empties the debug log, while ListFolder gives a folder's entries in a
 * fixed order. The constructor hands the program's folder hooks pointers to this object's own
 * strings, so the destructor must clear those hooks before the strings are destroyed.
 */
#include "ProgramTestRoot.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "common/DebugLog.h"
#include "common/ProgramFolder.h"
#include "common/SavedFile.h"

namespace testsupport {

namespace {
constexpr const char* kRegFileHeader = "Windows Registry Editor Version 5.00\n\n";
}

// root_ is declared before env_, so the test root exists before its environment is applied to the
// process.
ProgramTestRoot::ProgramTestRoot()
    : root_(std::make_unique<harness::TestRoot>()),
      env_(std::make_unique<harness::ScopedProcessEnvironment>(root_->Environment())),
      programFolder_(root_->Path() + "/program/"),
      workingFolder_(root_->Path() + "/work/")
{
    if (!harness::MakeDirectories(root_->Path() + "/program")) ADD_FAILURE() << "no program folder in the test root";
    if (!harness::MakeDirectories(root_->Path() + "/work")) ADD_FAILURE() << "no working folder in the test root";
    SetProgramFolderForTesting(&programFolder_);
    SetWorkingFolderForTesting(&workingFolder_);
    ResetDebugLogPathForTesting();
}

ProgramTestRoot::~ProgramTestRoot()
{
    SetProgramFolderForTesting(nullptr);
    SetWorkingFolderForTesting(nullptr);
    ResetDebugLogPathForTesting();
    // The process environment is restored before the test root it points into is destroyed.
    env_.reset();
    root_.reset();
}

void ProgramTestRoot::WriteUserHive(const std::string& body)
{
    root_->WriteFile(root_->SystemDir() + "/HKCU.reg", kRegFileHeader + body);
}

void ProgramTestRoot::WriteMachineHive(const std::string& body)
{
    root_->WriteFile(root_->SystemDir() + "/HKLM.reg", kRegFileHeader + body);
}

// Replaces the whole user hive, so anything WriteUserHive wrote before is lost.
void ProgramTestRoot::EnableDebugSwitch() { root_->WriteFile(root_->SystemDir() + "/HKCU.reg", DebugOnUserHive()); }

std::string ProgramTestRoot::Log() const { return root_->ReadFile(LogPath()); }

void ProgramTestRoot::ClearLog() const
{
    // Only an existing log is truncated; opening the stream on a missing path would create an
    // empty file.
    if (root_->Exists(LogPath())) std::ofstream(LogPath(), std::ios::trunc);
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    while (struct dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(dir);
    // readdir gives no set order, so the names are sorted to make them comparable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
