#pragma once
// The bridge to the unzip library: loaded for one extraction and unloaded again,
// first from the program folder, then by name through the loader's search order.
// When the program folder is unknown there is no first place to look: only the
// search by name is tried, and the log names the empty first path.
#include <string>

// Extracts every member of the archive `zipPath` into `folder` (which the caller
// has made). True when the library answered success. *libraryLoaded (may be null)
// is false when neither load worked, true as soon as one did, also when a later
// step fails: the caller tells a missing library from a failed extraction by it.
bool UnzipToFolder(const std::string& zipPath, const std::string& folder, bool* libraryLoaded);
