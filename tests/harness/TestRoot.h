#pragma once
// A fresh temporary root per test: a system image folder, a home with its user
// folders, a temporary folder, and the clean environment a run of the program gets.
// The root and everything in it are removed when the object ends (kept when
// ZENTAG_KEEP_TEST_ROOT is set, for a look after a failure).
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

class TestRoot {
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    const std::string& Path() const { return root_; }
    std::string SystemDir() const { return root_ + "/system"; }           // ZENTAG_SYSTEM
    std::string HomeDir() const { return root_ + "/home"; }               // HOME
    std::string ConfigDir() const { return root_ + "/home/.config"; }     // XDG_CONFIG_HOME
    std::string DataDir() const { return root_ + "/home/.local/share"; }  // XDG_DATA_HOME
    std::string StateDir() const { return root_ + "/home/.local/state"; } // XDG_STATE_HOME
    // Where the program's debug log and dumps go.
    std::string DebugDir() const { return StateDir() + "/zentag/Zentag_debug"; }
    std::string TempDir() const { return root_ + "/tmp"; } // TMPDIR

    // The environment of a run: PATH and the sanitizer options of the test process,
    // HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME, TMPDIR, ZENTAG_SYSTEM,
    // LANG=C.UTF-8; CUPS_SERVER naming a socket nobody serves, ZENTAG_SYSFS and
    // ZENTAG_DEVFS the folders "sys" and "dev" of the root (made by a test that needs them);
    // SUDO_UID, PKEXEC_UID, DOAS_USER and the other locale variables are absent.
    // SetEnv/UnsetEnv change it for the following runs.
    std::vector<std::string> Environment() const;
    void SetEnv(const std::string& name, const std::string& value);
    void UnsetEnv(const std::string& name);
    std::optional<std::string> GetEnv(const std::string& name) const;

    // Files relative to the root (folders made as needed). Absolute paths pass as is.
    // The first folder above the root that the user `uid` (of group `gid` and no
    // other) may not enter, with its mode ("/build/private (mode 0700)"); empty when
    // that user reaches the root. The root and what is in it are the test's to open
    // to another user; a folder above it is not: a test then skips, saying why.
    std::string FolderClosedTo(uid_t uid, gid_t gid) const;

    std::string PathOf(const std::string& relative) const;
    void WriteFile(const std::string& relative, const std::string& content) const;
    std::string ReadFile(const std::string& relative) const; // empty when missing
    bool Exists(const std::string& relative) const;

private:
    std::string root_;
    std::map<std::string, std::string> env_;
};

// Applies a TestRoot's environment to the test process itself, for tests that call
// the program's code in-process; the previous environment comes back at the end.
class ScopedProcessEnvironment {
public:
    explicit ScopedProcessEnvironment(const std::vector<std::string>& environment);
    ~ScopedProcessEnvironment();
    ScopedProcessEnvironment(const ScopedProcessEnvironment&) = delete;
    ScopedProcessEnvironment& operator=(const ScopedProcessEnvironment&) = delete;

private:
    std::vector<std::string> saved_;
};

// mkdir -p; false when a folder cannot be made.
bool MakeDirectories(const std::string& path);
// Removes a file or folder tree without following links.
void RemoveTree(const std::string& path);
// Copies a folder tree (files keep their permission bits); false on any failure.
bool CopyTree(const std::string& from, const std::string& to);

} // namespace harness
