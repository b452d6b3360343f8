#pragma once
// In-process tests of the program's code: a fresh test root whose environment
// (system image, user folders, TMPDIR) is applied to the test process, a program
// folder of its own inside it ("<root>/program/"; the debug log and dumps go to the
// user's state folder), a working directory of its own ("<root>/work/", where saved
// files go and bare file names are looked for first), and the debug switch written
// into the system image when a test wants the log.
// Made in a fixture's SetUp and ended in its TearDown.
#include <memory>
#include <string>
#include <vector>

#include "TestRoot.h"

namespace testsupport {

// The program's key in the user's hive, as a registry file names it.
inline constexpr const char* kProgramKeyLine =
    "[HKEY_CURRENT_USER\\Software\\Tarvell Industries, Ltd.\\Zentag Configuration Command Line Tool]\n";
// The debug switch on, as a line of that key.
inline constexpr const char* kDebugOnLine = "\"EnableDebug\"=dword:00000001\n";
// A whole user's hive with the debug switch on and nothing else.
inline std::string DebugOnUserHive()
{
    return std::string("Windows Registry Editor Version 5.00\n\n") + kProgramKeyLine + kDebugOnLine;
}

class ProgramTestRoot {
public:
    ProgramTestRoot();
    ~ProgramTestRoot();
    ProgramTestRoot(const ProgramTestRoot&) = delete;
    ProgramTestRoot& operator=(const ProgramTestRoot&) = delete;

    harness::TestRoot& Root() { return *root_; }
    const harness::TestRoot& Root() const { return *root_; }
    // Ends with '/'.
    const std::string& ProgramFolder() const { return programFolder_; }
    // Ends with '/'.
    const std::string& WorkingFolder() const { return workingFolder_; }
    std::string DebugFolder() const { return root_->DebugDir(); }
    std::string LogPath() const { return DebugFolder() + "/log.txt"; }

    // The user's and the machine's registry hives of the system image, written as text.
    void WriteUserHive(const std::string& body);
    void WriteMachineHive(const std::string& body);
    // The user's hive with the debug switch on (and nothing else).
    void EnableDebugSwitch();

    // The debug log written so far ("" while there is none), and a fresh start.
    std::string Log() const;
    void ClearLog() const;

private:
    std::unique_ptr<harness::TestRoot> root_;
    std::unique_ptr<harness::ScopedProcessEnvironment> env_;
    std::string programFolder_;
    std::string workingFolder_;
};

// The names in a folder, sorted ("." and ".." left out).
std::vector<std::string> ListFolder(const std::string& path);

} // namespace testsupport
