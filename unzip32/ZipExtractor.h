#pragma once
// The extraction behind the library's export: every member of one archive into one
// folder, without ever writing outside it. The whole archive is checked before the
// first byte is written (names, member kinds, encryption, methods, the count, size
// and folder depth bounds); while writing, a member is read no further than its stated size and
// a folder on the way that is a link ends the extraction. Files are made 0600 and
// folders 0700: the archive's own modes are not applied.
#include <cstdint>
#include <string>

#include "unzip32/UnzipRecords.h"

namespace unzip {

struct ExtractRequest {
    std::string zipPath;
    std::string folder;       // made (one level) when missing; must not be a link itself
    bool keepFolders = true;  // false: every file lands in the folder under its own name
    bool overwriteAll = true; // false: `replace` decides, and without it files are kept
    UnzipReplaceFn replace = nullptr;
    uint64_t maxMembers = kUnzipMaxMembers;
    uint64_t maxTotalBytes = kUnzipMaxTotalBytes;
    uint64_t maxFolderDepth = kUnzipMaxFolderDepth; // folders a member may lie in
};

// kUnzipOk when every member is in the folder. On a failure the member being
// written is removed; members written before it stay.
UnzipAnswer Extract(const ExtractRequest& request);

} // namespace unzip
