/*
 * Wraps a dlopen handle. The constructor loads the library at once with local symbols, optionally
 * marked never to be unloaded, and on failure keeps errno and the loader's message. Each Symbol
 * look-up that finds nothing, including one on a library that did not load, adds its name to a
 * list that Cause turns into a reason. Moves hand the handle over, so only one object closes it.
 */
#include "platform/SharedLibrary.h"

#include <cerrno>
#include <dlfcn.h>

#include <utility>

namespace platform {

SharedLibrary::SharedLibrary(const std::string& path, Lifetime lifetime) : path_(path)
{
    if (path.empty()) return;
    const int flags = RTLD_NOW | RTLD_LOCAL | (lifetime == Lifetime::Stay ? RTLD_NODELETE : 0);
    // Cleared first so that loadErrno_ holds only what dlopen set, or 0.
    errno = 0;
    handle_ = dlopen(path.c_str(), flags);
    if (handle_ != nullptr) return;
    loadErrno_ = errno;
    const char* why = dlerror();
    loadError_ = why != nullptr ? why : "unknown reason";
    // The loader puts the path in front of most of its reasons.
    if (loadError_.rfind(path + ": ", 0) == 0) loadError_.erase(0, path.size() + 2);
}

SharedLibrary::~SharedLibrary() { Unload(); }

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      loadError_(std::move(other.loadError_)),
      loadErrno_(other.loadErrno_),
      missing_(std::move(other.missing_))
{
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        Unload();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, nullptr);
        loadError_ = std::move(other.loadError_);
        loadErrno_ = other.loadErrno_;
        missing_ = std::move(other.missing_);
    }
    return *this;
}

std::string SharedLibrary::Cause() const
{
    // A load failure comes first; otherwise missing symbols give, for example, "it lacks Foo,
    // Bar".
    if (!loadError_.empty()) return loadError_;
    if (missing_.empty()) return {};
    std::string cause = "it lacks ";
    for (size_t i = 0; i < missing_.size(); ++i) {
        if (i > 0) cause += ", ";
        cause += missing_[i];
    }
    return cause;
}

void* SharedLibrary::Symbol(const char* name)
{
    void* symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
    if (symbol == nullptr) missing_.emplace_back(name);
    return symbol;
}

// Searches the whole process; a miss here is not added to the missing list.
void* SharedLibrary::ProcessSymbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }

void SharedLibrary::Unload()
{
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

} // namespace platform
