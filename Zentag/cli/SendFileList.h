#pragma once
// The file list of /send_multiple_files:, either the comma-separated value itself
// or the lines of a ".csv" list file. A bare name, of the list file or of an item,
// is the working directory's file, else the program folder's (UserFilePath.h).
#include <map>
#include <string>
#include <vector>

#include "common/ResultTable.h"

// Where bare names were looked for, by the path used (CommandArgs::tried_paths).
using TriedPaths = std::map<std::string, std::vector<std::string>>;

// -1 with *list filled; otherwise the code that ends the run (103 for a path of
// more than 259 characters, 106 for a list file that is not ".csv", 108 when it is
// missing, 109 when it cannot be opened). `tried` (may be null) gets where each bare
// name was looked for.
ResultCode BuildSendFileList(const std::string& value, std::vector<std::string>* list, TriedPaths* tried = nullptr);

// The list file a value names; empty for a comma list.
std::string SendFileListPath(const std::string& value);
