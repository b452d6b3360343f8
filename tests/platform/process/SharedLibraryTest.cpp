// A library loaded by path: its functions bound by name, what it lacks named, the
// library given back when the object ends (or kept, when it is made to stay).
#include "platform/process/SharedLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <utility>

namespace {

using platform::SharedLibrary;

// Two libraries of the build, loaded by no other test of this program.
constexpr const char* kUnzipLibrary = UNZIP32_PATH;
constexpr const char* kSnmpLibrary = TVLSNMP_PATH;

// Whether the process holds `path` now, without loading it.
bool Resident(const char* path)
{
    void* probe = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (probe == nullptr) return false;
    dlclose(probe);
    return true;
}

TEST(SharedLibraryTest, BindsWhatTheLibraryHasAndNamesWhatItLacks)
{
    ASSERT_FALSE(Resident(kUnzipLibrary));
    {
        SharedLibrary library(kUnzipLibrary);
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        EXPECT_TRUE(Resident(kUnzipLibrary));
        EXPECT_EQ(library.Path(), kUnzipLibrary);
        EXPECT_TRUE(library.LoadError().empty());
        EXPECT_TRUE(library.Cause().empty());

        using Entry = int (*)();
        Entry entry = nullptr;
        EXPECT_TRUE(library.Bind("Wiz_SingleEntryUnzip", entry));
        EXPECT_NE(entry, nullptr);
        Entry missing = reinterpret_cast<Entry>(&library); // set to null when not found
        EXPECT_FALSE(library.Bind("NoSuchFunction", missing));
        EXPECT_EQ(missing, nullptr);
        EXPECT_EQ(library.Symbol("NorThisOne"), nullptr);
        EXPECT_EQ(library.Missing(), (std::vector<std::string>{"NoSuchFunction", "NorThisOne"}));
        EXPECT_EQ(library.Cause(), "it lacks NoSuchFunction, NorThisOne");
        EXPECT_TRUE(library.IsLoaded()) << "a missing function leaves the library to the caller";
    }
    EXPECT_FALSE(Resident(kUnzipLibrary)) << "unloaded with the object";
}

TEST(SharedLibraryTest, AFileThatDoesNotLoadKeepsThePathAndTheLoadersReason)
{
    const std::string cases[] = {"/nonexistent/libnothing.so", "libzentag-no-such-library.so.9", __FILE__};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        SharedLibrary library(path);
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.Path(), path);
        EXPECT_FALSE(library.LoadError().empty());
        EXPECT_EQ(library.LoadError().find(path + ": "), std::string::npos) << "the path is the caller's to name";
        EXPECT_EQ(library.Cause(), library.LoadError());
        int (*function)() = nullptr;
        EXPECT_FALSE(library.Bind("anything", function));
        EXPECT_EQ(library.Cause(), library.LoadError()) << "the load is the cause, not the function";
    }

    SharedLibrary nothing{std::string()};
    EXPECT_FALSE(nothing.IsLoaded());
    EXPECT_TRUE(nothing.Cause().empty());
}

TEST(SharedLibraryTest, MovingHandsTheLibraryOnAndUnloadGivesItBackOnce)
{
    SharedLibrary first(kUnzipLibrary);
    ASSERT_TRUE(first.IsLoaded());
    SharedLibrary second(std::move(first));
    EXPECT_FALSE(first.IsLoaded()); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(second.IsLoaded());

    SharedLibrary third;
    third = std::move(second);
    EXPECT_TRUE(third.IsLoaded());
    EXPECT_TRUE(Resident(kUnzipLibrary));
    third = SharedLibrary(); // the library held is given back
    EXPECT_FALSE(Resident(kUnzipLibrary));
    third.Unload();
    EXPECT_FALSE(third.IsLoaded());
}

TEST(SharedLibraryTest, ALibraryMadeToStayOutlivesTheObject)
{
    ASSERT_FALSE(Resident(kSnmpLibrary));
    {
        SharedLibrary library(kSnmpLibrary, SharedLibrary::Lifetime::Stay);
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
    }
    EXPECT_TRUE(Resident(kSnmpLibrary));
}

} // namespace
