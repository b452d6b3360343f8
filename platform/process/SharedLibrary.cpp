/*
 * Owns a dlopen handle and can be moved. The constructor loads with immediate binding and local
 * symbols, and keeps the loader's text and errno on failure. Symbol and Bind record the names that
 * do not resolve, and Cause folds either kind of failure into one line. FromSearchPath reads the
 * loader's search folders; when any is not absolute, it tries each absolute folder itself instead
 * of letting dlopen search. Unload releases the handle, from the destructor and before a move
 * assignment takes over another's.
 */
#include "platform/process/SharedLibrary.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

namespace platform {

SharedLibrary::SharedLibrary(const std::string& path, Lifetime lifetime) : path_(path)
{
    if (path.empty()) return;
    // RTLD_NOW makes unresolved symbols fail here rather than at first call; RTLD_NODELETE keeps a
    // Stay library mapped after dlclose.
    const int flags = RTLD_NOW | RTLD_LOCAL | (lifetime == Lifetime::Stay ? RTLD_NODELETE : 0);
    // Cleared so that LoadErrno reflects this dlopen and not an earlier call.
    errno = 0;
    handle_ = dlopen(path.c_str(), flags);
    if (handle_ != nullptr) return;
    loadErrno_ = errno;
    // dlerror returns the loader's last error text and clears it.
    const char* why = dlerror();
    loadError_ = why != nullptr ? why : "unknown reason";
    // The loader puts the path in front of most of its reasons.
    if (loadError_.rfind(path + ": ", 0) == 0) loadError_.erase(0, path.size() + 2);
}

SharedLibrary::~SharedLibrary() { Unload(); }

namespace {

// The folders the loader searches for a library that the program asks for by name,
// in its order; empty when it cannot tell.
std::vector<std::string> LoaderSearchFolders()
{
    std::vector<std::string> folders;
    // A null name gives the main program's handle, which is closed again before returning.
    void* program = dlopen(nullptr, RTLD_LAZY);
    if (program == nullptr) return folders;
    Dl_serinfo size{};
    // The query takes two steps: the size query fills dls_size and dls_cnt, then a buffer of that
    // size, with those header fields copied in, receives the folders.
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        const std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(
            static_cast<Dl_serinfo*>(std::malloc(size.dls_size)), &std::free);
        if (info) {
            *info = size;
            if (dlinfo(program, RTLD_DI_SERINFO, info.get()) == 0) {
                for (unsigned i = 0; i < info->dls_cnt; ++i) {
                    const char* name = info->dls_serpath[i].dls_name;
                    // A null name is kept as an empty entry, which the caller treats as relative.
                    folders.emplace_back(name != nullptr ? name : "");
                }
            }
        }
    }
    dlclose(program);
    return folders;
}

} // namespace

SharedLibrary SharedLibrary::FromSearchPath(const std::string& fileName, Lifetime lifetime)
{
    const std::vector<std::string> folders = LoaderSearchFolders();
    // When the search order cannot be read, this starts true and the loop below has no folder to
    // try, so nothing is loaded.
    bool relative = folders.empty();
    for (const std::string& folder : folders) relative = relative || folder.empty() || folder.front() != '/';
    // With every folder absolute, dlopen by bare name uses the loader's own search, its cache
    // included.
    if (!relative) return SharedLibrary(fileName, lifetime);
    for (const std::string& folder : folders) {
        if (folder.empty() || folder.front() != '/') continue;
        std::string path = folder;
        if (path.back() != '/') path += '/';
        path += fileName;
        // Folders without the file are skipped without a load attempt.
        if (access(path.c_str(), F_OK) != 0) continue;
        // A file of another kind (a library built for another machine) is passed
        // over, as the loader does.
        SharedLibrary library(path, lifetime);
        // The failure of a file that did not load is not kept; the next folder is tried.
        if (library.IsLoaded()) return library;
    }
    return SharedLibrary();
}

// Exchanging the handle leaves the source null, so only one object ever closes it.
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
        // This object's own library is given back before it takes over the other's.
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
    if (!loadError_.empty()) return loadError_;
    if (missing_.empty()) return {};
    // The load error comes first; otherwise missing {"a", "b"} gives "it lacks a, b".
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
    // Each failed lookup is appended: when nothing is loaded, and again if the same name is asked
    // for twice.
    if (symbol == nullptr) missing_.emplace_back(name);
    return symbol;
}

// RTLD_DEFAULT searches the global scope, so libraries loaded here with RTLD_LOCAL are not found
// through it.
void* SharedLibrary::ProcessSymbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }

void SharedLibrary::Unload()
{
    // The handle is cleared as it is closed, so a second Unload or the destructor does nothing.
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

} // namespace platform
