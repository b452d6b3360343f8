// A converter build loaded as the program loads one: the library of the build's
// program folder, ConvertDlls/qtrn<code>.so, opened RTLD_NOW | RTLD_LOCAL and
// unloaded when the object ends or loads another; its exports bound by name.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace cnvtest {

class ConverterBuild {
public:
    ConverterBuild() = default;
    // Loads the build of `code` ("4537"); Loaded() tells whether it could.
    explicit ConverterBuild(const std::string& code) { Load(code); }
    ~ConverterBuild() { Unload(); }
    ConverterBuild(const ConverterBuild&) = delete;
    ConverterBuild& operator=(const ConverterBuild&) = delete;

    static std::string PathOf(const std::string& code)
    {
        return std::string(ZENTAG_BIN_DIR) + "/ConvertDlls/qtrn" + code + ".so";
    }

    // Loads the build of `code` in place of the one loaded; false (and Error()) when
    // it cannot.
    bool Load(const std::string& code)
    {
        Unload();
        KeepFontconfigLoaded();
        handle_ = ::dlopen(PathOf(code).c_str(), RTLD_NOW | RTLD_LOCAL);
        const char* why = handle_ ? nullptr : ::dlerror();
        error_ = why ? why : "";
        return handle_ != nullptr;
    }

    void Unload()
    {
        if (handle_) ::dlclose(handle_);
        handle_ = nullptr;
    }

    bool Loaded() const { return handle_ != nullptr; }
    // Why the last Load failed.
    const std::string& Error() const { return error_; }

    // The export `name` as a function of type F; nullptr when the build has none
    // (or no build is loaded).
    template <class F>
    F Get(const char* name) const
    {
        return handle_ ? reinterpret_cast<F>(::dlsym(handle_, name)) : nullptr;
    }

    // The same, and the test fails, naming the export, when the build has none.
    template <class F>
    F Require(const char* name) const
    {
        const F f = Get<F>(name);
        EXPECT_NE(nullptr, f) << name;
        return f;
    }

private:
    // Initialize lists the system's fonts through fontconfig, which keeps caches for
    // the life of the process. Unloading a build would unload fontconfig with it and
    // leave the leak checker with caches it can no longer name (and so not
    // suppress); holding fontconfig keeps it, and its names, loaded.
    static void KeepFontconfigLoaded()
    {
        static void* const fontconfig = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NODELETE);
        (void)fontconfig;
    }

    void* handle_ = nullptr;
    std::string error_;
};

// Names each case of a suite over builds after its build ("qtrn4537"); the
// parameter has a `code`.
struct BuildCaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const
    {
        return std::string("qtrn") + info.param.code;
    }
};

} // namespace cnvtest
