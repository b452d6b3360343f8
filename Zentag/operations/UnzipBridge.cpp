/*
 * Loads the unzip library for one extraction, binds its single-entry function and runs it with
 * options for quiet output, kept folders and overwriting, passing callbacks that print nothing,
 * replace every file and supply no password. The library is looked for first in the program
 * folder, then by name through the search path; the caller learns through *libraryLoaded whether
 * any load worked.
 */
#include "operations/UnzipBridge.h"

#include <memory>
#include <new>

#include "common/DebugLog.h"
#include "common/LibraryLoader.h"
#include "common/ProgramFolder.h"
#include "platform/process/ModuleName.h"
#include "platform/process/SharedLibrary.h"
#include "unzip32/UnzipRecords.h"

namespace {

// The callbacks do nothing: the program asks for no messages and no passwords,
// and replaces every file.
int32_t PrintNothing(char*, uint32_t length) { return static_cast<int32_t>(length); }
int32_t ReplaceAlways(char*) { return 1; }
int32_t NoPassword(char*, int32_t, const char*, const char*) { return 1; }
void IgnoreMessage(uint64_t, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, char, const char*,
                   const char*, uint32_t, char)
{
}

} // namespace

bool UnzipToFolder(const std::string& zipPath, const std::string& folder, bool* libraryLoaded)
{
    const std::string fileName = platform::ModuleFileName(kUnzipLibraryName);
    const std::string programFolder = GetProgramFolderString(); // ends with its separator
    const std::string firstPath = programFolder.empty() ? std::string() : programFolder + fileName;

    platform::SharedLibrary library(firstPath);
    // Kept before the fallback replaces the library, so the report names why the program-folder
    // copy failed, not why the search failed.
    const std::string firstError = library.LoadError();
    // Not from the working directory, which an empty entry of LD_LIBRARY_PATH names.
    if (!library.IsLoaded()) library = platform::SharedLibrary::FromSearchPath(fileName);
    if (!library.IsLoaded()) {
        WriteDebugLog("*ERR - Failed to load Unzip32.dll.");
        WriteDebugLog("       Path = %s", firstPath.c_str());
        // With no program folder the report names the bare file name instead of an empty path.
        ReportLibraryNotLoaded(firstPath.empty() ? fileName : firstPath, firstError);
        if (libraryLoaded != nullptr) *libraryLoaded = false;
        return false;
    }
    if (libraryLoaded != nullptr) *libraryLoaded = true;

    UnzipSingleEntryFn unzip = nullptr;
    if (!library.Bind(kUnzipEntryPointName, unzip)) {
        WriteDebugLog("*ERR - Failed to GetProcAddress of Unzip32.dll.");
        WriteDebugLog("       Path = %s", library.Path().c_str());
        return false;
    }

    std::unique_ptr<UnzipOptions> options(new (std::nothrow) UnzipOptions{});
    // An allocation failure returns false with *libraryLoaded already true, so it counts as a
    // failed extraction.
    if (!options) return false;
    options->quietLevel = kUnzipQuietNoMessages;
    options->keepFolders = 1;
    options->overwriteAll = 1;
    // The options borrow the strings' buffers; zipPath and folder outlive the call.
    options->zipPath = zipPath.c_str();
    options->folder = folder.c_str();

    UnzipCallbacks callbacks{};
    callbacks.print = PrintNothing;
    callbacks.replace = ReplaceAlways;
    callbacks.password = NoPassword;
    callbacks.message = IgnoreMessage;

    // The library's answer 0 means success; any other value is logged and makes the function
    // return false.
    const int answer = unzip(0, nullptr, 0, nullptr, options.get(), &callbacks);
    options.reset();

    if (answer == 0) {
        WriteDebugLog("Unzip operation was succeeded.");
    } else {
        WriteDebugLog("*ERR - Failed to unzip. (UnzipResult = %d)", answer);
    }
    WriteDebugLog("       ZipPath = %s", zipPath.c_str());
    WriteDebugLog("       DstPath = %s", folder.c_str());
    return answer == 0;
}
