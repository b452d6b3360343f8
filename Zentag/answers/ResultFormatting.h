#pragma once
// Texts made from results and printer answers for the console.
#include <string>

#include "common/MediaInfo.h"
#include "common/ResultTable.h"

// One line describing the media; numbers are written by a stream that uses the
// global stream locale.
std::string FormatMediaInfo(const MediaInfo& media);

// Appends the name of a certificate-upload result to *name; -1 for result 0,
// else 301. A null name only gives the code.
ResultCode GetEapResultString(int result, std::string* name);
