// A private folder in the temporary folder, removed with everything in it at its
// end, and a test fixture that holds one.
#pragma once

#include "Utf16.h"

#include "platform/files/Paths.h"
#include "platform/files/TempFile.h"

#include <gtest/gtest.h>

#include <string>

namespace cnvtest {

class TempFolder {
public:
    // Makes the folder "<prefix><6 unique characters>"; the test fails when it cannot.
    explicit TempFolder(const std::string& prefix)
        : dir_(platform::CreateUniqueFolder(platform::GetTempFolder(), prefix))
    {
        EXPECT_FALSE(dir_.Empty()) << "no folder " << prefix;
    }

    bool Made() const { return !dir_.Empty(); }
    const std::string& Path() const { return dir_.Path(); }
    std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }
    std::u16string WideFile(const std::string& name) const { return Wide(File(name)); }

private:
    platform::TempDir dir_;
};

// Every test in a folder of its own; a test stops in SetUp when it has none.
class TempFolderTest : public ::testing::Test {
protected:
    explicit TempFolderTest(const std::string& prefix = "cnvtest-") : folder_(prefix) {}

    void SetUp() override { ASSERT_TRUE(folder_.Made()); }

    const std::string& Folder() const { return folder_.Path(); }
    std::string File(const std::string& name) const { return folder_.File(name); }
    std::u16string WideFile(const std::string& name) const { return folder_.WideFile(name); }

private:
    TempFolder folder_;
};

} // namespace cnvtest
