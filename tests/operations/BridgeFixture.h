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

#include "ProgramTestRoot.h"
#include "ZipFiles.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"

namespace unziptest {

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = std::make_unique<testsupport::ProgramTestRoot>();
        ASSERT_TRUE(harness::MakeDirectories(Folder()));
        program_->EnableDebugSwitch();
    }

    void TearDown() override { program_.reset(); }

    const std::string& ProgramFolder() const { return program_->ProgramFolder(); }
    std::string LibraryBesideProgram() const { return ProgramFolder() + "UNZIP32.so"; }
    // Puts a copy of `library` beside the program as UNZIP32.so.
    void PlaceLibrary(const std::string& library) const { WriteBytes(LibraryBesideProgram(), ReadBytes(library)); }

    std::string TempFolder() const { return program_->Root().TempDir(); }
    std::string Folder() const { return TempFolder() + "/beb1A2B_tmp"; }
    std::string ZipPath() const { return program_->Root().Path() + "/labels.tqz"; }

    std::string LogPath() const { return program_->LogPath(); }
    std::string Log() const { return program_->Log(); }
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
    std::unique_ptr<testsupport::ProgramTestRoot> program_;
};

} // namespace unziptest
