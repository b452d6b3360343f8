// The one exported function of UNZIP32. It writes no messages at any quiet level
// and never asks for a password (encrypted members are refused), so of the
// caller's callbacks only `replace` is ever called, and only when overwriteAll is 0.
// No exception leaves the library.
#include <type_traits>

#include "unzip32/UnzipRecords.h"
#include "unzip32/ZipExtractor.h"

#define UNZIP32_API __attribute__((visibility("default")))

extern "C" {

UNZIP32_API int Wiz_SingleEntryUnzip(int fileCount, char** files, int excludeCount, char** excludes,
                                     UnzipOptions* options, UnzipCallbacks* callbacks)
{
    try {
        // Only the whole archive is ever asked for.
        if (fileCount != 0 || files != nullptr || excludeCount != 0 || excludes != nullptr) return kUnzipBadRequest;
        if (options == nullptr || options->zipPath == nullptr || options->folder == nullptr) return kUnzipBadRequest;

        unzip::ExtractRequest request;
        request.zipPath = options->zipPath;
        request.folder = options->folder;
        request.keepFolders = options->keepFolders != 0;
        request.overwriteAll = options->overwriteAll != 0;
        request.replace = callbacks != nullptr ? callbacks->replace : nullptr;
        return unzip::Extract(request);
    } catch (...) {
        return kUnzipInternal;
    }
}

} // extern "C"

static_assert(std::is_same_v<decltype(&Wiz_SingleEntryUnzip), UnzipSingleEntryFn>);
