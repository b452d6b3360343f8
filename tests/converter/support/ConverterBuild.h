// A converter build loaded as the program loads one: the library of the build's
// program folder, ConvertDlls/qtrn<code>.so, opened RTLD_NOW | RTLD_LOCAL and
// unloaded when the object ends or loads another; its exports bound by name.
#pragma once

#include <gtest/gtest.h>

#include "platform/process/SharedLibrary.h"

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
        library_ = platform::SharedLibrary(PathOf(code));
        return library_.IsLoaded();
    }

    void Unload() { library_.Unload(); }

    bool Loaded() const { return library_.IsLoaded(); }
    // Why the last Load failed.
    const std::string& Error() const { return library_.LoadError(); }

    // The export `name` as a function of type F; nullptr when the build has none
    // (or no build is loaded).
    template <class F>
    F Get(const char* name) const
    {
        return reinterpret_cast<F>(library_.Symbol(name));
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
        static const platform::SharedLibrary fontconfig("libfontconfig.so.1", platform::SharedLibrary::Lifetime::Stay);
    }

    // Mutable: a lookup notes the names the build lacks.
    mutable platform::SharedLibrary library_;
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
