#pragma once
// In-process tests of the utilities: each test gets a fresh TestRoot whose
// environment (system image, user folders, TMPDIR) is applied to the test process,
// and a program folder of its own inside the root.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include "TestRoot.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"

class UtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::make_unique<harness::TestRoot>();
        env_ = std::make_unique<harness::ScopedProcessEnvironment>(root_->Environment());
        programFolder_ = root_->Path() + "/program/";
        harness::MakeDirectories(root_->Path() + "/program");
        SetProgramFolderForTesting(&programFolder_);
        ResetDebugLogPathForTesting();
    }

    void TearDown() override
    {
        SetProgramFolderForTesting(nullptr);
        ResetDebugLogPathForTesting();
        env_.reset();
        root_.reset();
    }

    harness::TestRoot& Root() { return *root_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    std::string DebugFolder() const { return programFolder_ + "Zentag_debug"; }

    // The user's registry hive of the system image, written as text.
    void WriteUserHive(const std::string& body)
    {
        root_->WriteFile(root_->SystemDir() + "/HKCU.reg", "Windows Registry Editor Version 5.00\n\n" + body);
    }
    void WriteMachineHive(const std::string& body)
    {
        root_->WriteFile(root_->SystemDir() + "/HKLM.reg", "Windows Registry Editor Version 5.00\n\n" + body);
    }
    std::string UserHive() const { return root_->ReadFile(root_->SystemDir() + "/HKCU.reg"); }

    void EnableDebugSwitch()
    {
        WriteUserHive(
            "[HKEY_CURRENT_USER\\Software\\Tarvell Industries, Ltd.\\Zentag Configuration Command Line Tool]\n"
            "\"EnableDebug\"=dword:00000001\n");
    }

    static std::vector<std::string> ListFolder(const std::string& path)
    {
        std::vector<std::string> names;
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) return names;
        while (struct dirent* e = readdir(dir)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::unique_ptr<harness::TestRoot> root_;
    std::unique_ptr<harness::ScopedProcessEnvironment> env_;
    std::string programFolder_;
};
