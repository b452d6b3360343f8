#pragma once
// The records that the console program and the unzip library UNZIP32 exchange for
// one extraction, and the one function the library exports. The records were laid
// out for 32-bit pointers; here each pointer sits on its 8-byte boundary and every
// offset is fixed below, so the library and its caller agree byte for byte. The
// caller zero-fills both records and sets only the fields named here.
#include <cstddef>
#include <cstdint>

// The library's file as the program names it, and its one export.
inline constexpr const char* kUnzipLibraryName = "UNZIP32.dll";
inline constexpr const char* kUnzipEntryPointName = "Wiz_SingleEntryUnzip";

// Values the program puts in the option record.
inline constexpr int32_t kUnzipQuietNoMessages = 2;

// What the extraction asks for.
struct UnzipOptions {
    uint8_t reserved0[12]; // 0
    int32_t quietLevel;    // 12: 2, no messages
    uint8_t reserved1[20]; // 16
    int32_t keepFolders;   // 36: 1, members keep the archive's folder structure
    int32_t overwriteAll;  // 40: 1, existing files are replaced without asking
    uint8_t reserved2[20]; // 44: the 32-bit layout's pointer at 60 moves to 64
    const char* zipPath;   // 64: NUL-terminated
    const char* folder;    // 72: NUL-terminated; where the members go
};

extern "C" {
// Text for the user; returns the number of bytes it took (its second argument).
typedef int32_t (*UnzipPrintFn)(char* text, uint32_t length);
// Asked before an existing file is replaced when overwriteAll is 0; non-zero
// replaces it.
typedef int32_t (*UnzipReplaceFn)(char* fileName);
// Asked for the password of an encrypted member into `buffer` of `size` bytes.
typedef int32_t (*UnzipPasswordFn)(char* buffer, int32_t size, const char* prompt, const char* memberName);
// One line of a member listing.
typedef void (*UnzipMessageFn)(uint64_t size, uint64_t compressedSize, uint32_t ratioPermille, uint32_t month,
                               uint32_t day, uint32_t year, uint32_t hour, uint32_t minute, char mark,
                               const char* memberName, const char* method, uint32_t crc, char encrypted);
}

// The caller's callbacks; a null pointer is never called.
struct UnzipCallbacks {
    UnzipPrintFn print;       // 0
    void* unused;             // 8: null
    UnzipReplaceFn replace;   // 16
    UnzipPasswordFn password; // 24
    UnzipMessageFn message;   // 32
    void* reserved[6];        // 40: null
};

static_assert(sizeof(UnzipOptions) == 80);
static_assert(offsetof(UnzipOptions, quietLevel) == 12);
static_assert(offsetof(UnzipOptions, keepFolders) == 36);
static_assert(offsetof(UnzipOptions, overwriteAll) == 40);
static_assert(offsetof(UnzipOptions, zipPath) == 64);
static_assert(offsetof(UnzipOptions, folder) == 72);

static_assert(sizeof(UnzipCallbacks) == 88);
static_assert(offsetof(UnzipCallbacks, print) == 0);
static_assert(offsetof(UnzipCallbacks, unused) == 8);
static_assert(offsetof(UnzipCallbacks, replace) == 16);
static_assert(offsetof(UnzipCallbacks, password) == 24);
static_assert(offsetof(UnzipCallbacks, message) == 32);
static_assert(offsetof(UnzipCallbacks, reserved) == 40);

// Answers of the entry point: 0 when every member is in the folder.
enum UnzipAnswer : int {
    kUnzipOk = 0,
    kUnzipBadRequest = 1,   // null records or paths, a member list, no folder
    kUnzipBadArchive = 2,   // not a zip archive, damaged, or a member fails its check
    kUnzipUnsafeMember = 3, // a name outside the folder, a link, a device or pipe
    kUnzipTooLarge = 4,     // beyond the member count, total size or folder depth bound
    kUnzipEncrypted = 5,    // encrypted members are not extracted
    kUnzipWriteFailed = 6,  // the folder or a file could not be written
    kUnzipInternal = 7,
};

// The bounds of one extraction: the archives are sets of printer templates, far
// below these; anything beyond is refused before a byte is written.
inline constexpr uint64_t kUnzipMaxMembers = 4096;
inline constexpr uint64_t kUnzipMaxTotalBytes = 256ull * 1024 * 1024;
// A template archive holds flat files; a folder or two around them is what zipping
// a folder gives. Eight levels leave room for that many times over, and keep every
// extracted path short and its tree cheap to walk and remove.
inline constexpr uint64_t kUnzipMaxFolderDepth = 8;

extern "C" {
// Extracts every member of options->zipPath into options->folder. fileCount and
// excludeCount must be 0 and the lists null (the whole archive). No exception
// leaves the library.
typedef int (*UnzipSingleEntryFn)(int fileCount, char** files, int excludeCount, char** excludes, UnzipOptions* options,
                                  UnzipCallbacks* callbacks);
}
