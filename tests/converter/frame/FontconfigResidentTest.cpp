// A converter build lists the system's fonts when it is initialised and is unloaded
// after one conversion. fontconfig, which the build brings in, must stay loaded once
// the build is gone: its process-wide caches stay reachable (and nameable by the
// leak checker) and the next load of a build shares them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kFontconfig = "libfontconfig.so.1";

bool FontconfigLoaded()
{
    void* handle = ::dlopen(kFontconfig, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

// Loads the build, initialises it (which lists the fonts) and unloads it again.
void InitialiseAndUnloadBuild()
{
    const std::string path = std::string(ZENTAG_BIN_DIR) + "/ConvertDlls/qtrn4537.so";
    void* build = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(build, nullptr) << ::dlerror();
    using Initialize = int32_t (*)(const char*);
    auto initialize = reinterpret_cast<Initialize>(::dlsym(build, "Initialize"));
    ASSERT_NE(initialize, nullptr);
    // The build's messages go to standard error; they are not what is tested here.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 2);
    ::close(null);
    const int32_t initialised = initialize("4537");
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(initialised, 1);
    EXPECT_EQ(::dlclose(build), 0);
}

TEST(FontconfigResident, StaysLoadedAfterTheBuildThatListedTheFontsIsUnloaded)
{
    ASSERT_FALSE(FontconfigLoaded()) << "this test binary must not bring fontconfig in itself";
    InitialiseAndUnloadBuild();
    EXPECT_TRUE(FontconfigLoaded());
    // A second build loaded and unloaded meets the same fontconfig.
    InitialiseAndUnloadBuild();
    EXPECT_TRUE(FontconfigLoaded());
}

} // namespace
