// Preloaded into the program by a stop test (LD_PRELOAD): holds the run in the
// middle of a conversion, so that the test's signal is sure to come while the
// conversion's files are there, however fast the converter is. When
// ZENTAG_E2E_HOLD_MARKER names a path, the first file a converter build (a library
// of the program folder's ConvertDlls) opens in the temporary folder makes the
// marker file instead, and the run waits there for the signal; its stop handler
// ends the process. Every other call goes through unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

OpenFunction RealOpen()
{
    static const OpenFunction real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    return real;
}

bool CalledFromConverterBuild(const void* returnAddress)
{
    Dl_info info{};
    return dladdr(returnAddress, &info) != 0 && info.dli_fname != nullptr &&
           strstr(info.dli_fname, "/ConvertDlls/") != nullptr;
}

bool InTemporaryFolder(const char* path)
{
    const char* folder = getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0' || path == nullptr) return false;
    const size_t size = strlen(folder);
    if (strncmp(path, folder, size) == 0 && path[size] == '/') return true;
    // A folder of the temporary folder reached through its descriptor.
    static const char kDescriptors[] = "/proc/self/fd/";
    if (strncmp(path, kDescriptors, sizeof kDescriptors - 1) != 0) return false;
    const char* slash = strchr(path + sizeof kDescriptors - 1, '/');
    if (slash == nullptr) return false;
    char link[64];
    const size_t linkSize = static_cast<size_t>(slash - path);
    if (linkSize >= sizeof link) return false;
    memcpy(link, path, linkSize);
    link[linkSize] = '\0';
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return strncmp(target, folder, size) == 0 && target[size] == '/';
}

[[noreturn]] void Hold(const char* marker)
{
    const int fd = RealOpen()(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    for (;;) pause();
}

} // namespace

extern "C" __attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    const char* marker = getenv("ZENTAG_E2E_HOLD_MARKER");
    if (marker != nullptr && *marker != '\0' && InTemporaryFolder(path) &&
        CalledFromConverterBuild(__builtin_return_address(0)))
        Hold(marker);
    return RealOpen()(path, flags, mode);
}
