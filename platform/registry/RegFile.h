#pragma once
// The registry file on disk: the text of a registry export, version 5, UTF-8.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SYSTEM\Some\Key]
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:0000002a
//   "Blob"=hex:01,02,03      (may continue on the next line after a trailing '\' )
//   @="the default value"
//
// Lines starting with ';' are comments. A line that does not parse is skipped, as
// is every value line of a section whose header does not parse. Types without a
// literal form are read and written as hex(N):... so a rewrite loses no value.
// Comments and blank lines are not kept by a rewrite.
#include "platform/files/OwnFile.h"
#include "platform/registry/RegValue.h"
#include "platform/registry/RegistryTree.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

constexpr size_t kMaxRegFileSize = kOwnFileMaxSize;

// Merges the sections of the text into the tree (a key given twice is merged, a
// value given twice keeps its first place and takes the later data).
void ParseRegText(std::string_view text, RegistryTree& tree);

// The text of the whole tree, header line first, one section per key.
std::string FormatRegText(const RegistryTree& tree);

// Reads the file at path into tree (platform/files/OwnFile.h). A missing file is an empty
// tree (Ok); one that is not a regular file, cannot be read or exceeds
// kMaxRegFileSize leaves the tree empty, is named on standard error and gives
// IoError; so does a user's file (`owner`) that another user owns or may write to.
RegStatus LoadRegFile(const std::string& path, RegistryTree& tree, OwnFileOwner owner = OwnFileOwner::User);

// Read-modify-write under an exclusive flock of the file: reads the current file,
// lets change modify the tree and, when it returns Ok, replaces the file
// atomically (temporary file in the same folder, then rename). Missing folders are
// created. Other processes doing the same never lose each other's updates, and
// readers always see either the old or the new whole file. A file that LoadRegFile
// would not read is not changed (IoError).
RegStatus UpdateRegFile(const std::string& path, const std::function<RegStatus(RegistryTree&)>& change,
                        OwnFileOwner owner = OwnFileOwner::User);

} // namespace platform
