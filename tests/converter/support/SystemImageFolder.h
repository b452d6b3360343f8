// A machine of the test's own, as a converter build reads it: ZENTAG_SYSTEM names
// the image's folder while the object lives, and the printer driver folder in it
// (drivers/, where the builds look for their model data files) is made on demand.
#pragma once

#include "Bytes.h"
#include "Files.h"
#include "ScopedEnv.h"

#include "platform/files/Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace cnvtest {

class SystemImageFolder {
public:
    explicit SystemImageFolder(std::string root) : root_(std::move(root)), env_("ZENTAG_SYSTEM", root_.c_str()) {}

    const std::string& Root() const { return root_; }
    std::string DriverFile(const std::string& name) const { return root_ + "/drivers/" + name; }

    // Makes the driver folder, or the folder `sub` inside it.
    void AddDriverFolder(const std::string& sub = "") const
    {
        const std::string folder = sub.empty() ? root_ + "/drivers" : DriverFile(sub);
        ASSERT_TRUE(platform::CreateFolders(folder)) << folder;
    }

    // Writes `bytes` as the file `name` of the driver folder ("3/TQt4537a.bin" into
    // its folder 3), making the folders on the way.
    void AddDriverFile(const std::string& name, const Bytes& bytes) const
    {
        const size_t slash = name.rfind('/');
        ASSERT_NO_FATAL_FAILURE(AddDriverFolder(slash == std::string::npos ? "" : name.substr(0, slash)));
        WriteBytes(DriverFile(name), bytes);
    }

private:
    std::string root_;
    ScopedEnv env_;
};

} // namespace cnvtest
