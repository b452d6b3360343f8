#pragma once
// The file list of /send_multiple_files:, either the comma-separated value itself
// or the lines of a ".csv" list file (a bare name lies in the program's folder).
#include <string>
#include <vector>

#include "common/ResultTable.h"

// -1 with *list filled; otherwise the code that ends the run (103 for a path of
// more than 259 characters, 106 for a list file that is not ".csv", 108 when it is
// missing, 109 when it cannot be opened).
ResultCode BuildSendFileList(const std::string& value, std::vector<std::string>* list);
