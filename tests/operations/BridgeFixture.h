#pragma once
// In-process tests of the unzip bridge: a fresh test root applied to the process, a
// program folder of its own (empty until a test puts a library there) with the debug
// switch on so the log can be read back, and an empty extraction folder in the
// root's temporary folder.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestRoot.h"
#include "ZipFiles.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"

namespace unziptest {

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::make_unique<harness::TestRoot>();
        env_ = std::make_unique<harness::ScopedProcessEnvironment>(root_->Environment());
        programFolder_ = root_->Path() + "/program/";
        ASSERT_TRUE(harness::MakeDirectories(programFolder_));
        ASSERT_TRUE(harness::MakeDirectories(Folder()));
        SetProgramFolderForTesting(&programFolder_);
        ResetDebugLogPathForTesting();
        root_->WriteFile(root_->SystemDir() + "/HKCU.reg",
                         "Windows Registry Editor Version 5.00\n\n"
                         "[HKEY_CURRENT_USER\\Software\\Tarvell Industries, Ltd.\\Zentag Configuration Command "
                         "Line Tool]\n\"EnableDebug\"=dword:00000001\n");
    }

    void TearDown() override
    {
        SetProgramFolderForTesting(nullptr);
        ResetDebugLogPathForTesting();
        env_.reset();
        root_.reset();
    }

    const std::string& ProgramFolder() const { return programFolder_; }
    std::string LibraryBesideProgram() const { return programFolder_ + "UNZIP32.so"; }
    // Puts a copy of `library` beside the program as UNZIP32.so.
    void PlaceLibrary(const std::string& library) const
    {
        WriteBytes(LibraryBesideProgram(), ReadBytes(library));
    }

    std::string TempFolder() const { return root_->TempDir(); }
    std::string Folder() const { return root_->TempDir() + "/beb1A2B_tmp"; }
    std::string ZipPath() const { return root_->Path() + "/labels.tqz"; }

    std::string Log() const { return ReadBytes(programFolder_ + "Zentag_debug/log.txt"); }
    // The messages of the log's lines, time stamps cut off.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        const std::string log = Log();
        size_t start = 0;
        for (size_t end = log.find("\r\n"); end != std::string::npos; end = log.find("\r\n", start)) {
            const std::string line = log.substr(start, end - start);
            // "YYYY/MM/DD hh:mm:ss " is 20 characters.
            lines.push_back(line.size() >= 20 ? line.substr(20) : line);
            start = end + 2;
        }
        return lines;
    }

private:
    std::unique_ptr<harness::TestRoot> root_;
    std::unique_ptr<harness::ScopedProcessEnvironment> env_;
    std::string programFolder_;
};

} // namespace unziptest
