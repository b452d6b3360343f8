#pragma once
// A shared library loaded from a file for as long as the object lives: every symbol
// resolved at once and kept out of the global namespace, functions bound by name.
// What went wrong (the path tried and the loader's text, or the functions it
// lacks) is kept for the caller's cause line (Diagnostic.h).
#include <string>
#include <vector>

namespace platform {

class SharedLibrary {
public:
    enum class Lifetime {
        Unload, // unloaded with the object
        Stay,   // stays in the process once loaded: for libraries whose state outlives
                // their users (the object only gives its reference back)
    };

    // Nothing loaded.
    SharedLibrary() = default;
    // Loads `path` (a file name alone goes through the loader's search order). An
    // empty path loads nothing and keeps no failure.
    explicit SharedLibrary(const std::string& path, Lifetime lifetime = Lifetime::Unload);
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool IsLoaded() const { return handle_ != nullptr; }
    // The path given, loaded or not.
    const std::string& Path() const { return path_; }
    // The loader's reason for a load that failed, without the path in front of it
    // ("cannot open shared object file: No such file or directory"); empty otherwise.
    const std::string& LoadError() const { return loadError_; }
    // errno as the failed load left it; 0 otherwise.
    int LoadErrno() const { return loadErrno_; }
    // The names asked for with Symbol or Bind that the library lacks, in order.
    const std::vector<std::string>& Missing() const { return missing_; }
    // The cause of what failed: the load error, or "it lacks <name>, <name>" for the
    // missing functions; empty when nothing did.
    std::string Cause() const;

    // The address of `name`; null (and noted in Missing) when the library lacks it
    // or nothing is loaded.
    void* Symbol(const char* name);
    // Sets `function` to the library's `name`; true when found.
    template <typename Fn>
    bool Bind(const char* name, Fn& function)
    {
        function = reinterpret_cast<Fn>(Symbol(name));
        return function != nullptr;
    }

    // Loads the file `fileName` by the loader's search order for the program
    // (LD_LIBRARY_PATH, the program's run path, the system's folders) but from its
    // absolute folders only: an empty or relative entry stands for the working
    // directory, where anyone may have left a file of that name. A search order
    // without such an entry is the loader's own, its cache included. Nothing is
    // loaded (and no failure kept) when no absolute folder holds a library of that
    // name that loads.
    static SharedLibrary FromSearchPath(const std::string& fileName, Lifetime lifetime = Lifetime::Unload);

    // The address of `name` among the symbols the process itself exports (the
    // program's and those of its globally loaded libraries); null when none does.
    static void* ProcessSymbol(const char* name);

    // The loader's handle, for a caller that hands it on; the object keeps it.
    void* Handle() const { return handle_; }

    // Gives the library back now; the object then holds nothing (failures are kept).
    void Unload();

private:
    std::string path_;
    void* handle_ = nullptr;
    std::string loadError_;
    int loadErrno_ = 0;
    std::vector<std::string> missing_;
};

} // namespace platform
