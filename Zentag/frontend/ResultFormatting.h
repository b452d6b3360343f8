#pragma once
// Texts made from results and printer answers for the console.
#include <string>

#include "frontend/MediaInfo.h"
#include "frontend/ResultTable.h"

// "*** SDK Error Code ***\r\n", then "%04d <text>\r\n" for every row but success.
std::string FormatErrorList();

// One line describing the media; numbers are written by a stream that uses the
// global stream locale.
std::string FormatMediaInfo(const MediaInfo& media);

// '0'..'8' give the country's three-letter name, any other character itself.
std::string GetCountryCodeString(char code);

// Appends the name of a certificate-upload result to *name; -1 for result 0,
// else 301. A null name only gives the code.
ResultCode GetEapResultString(int result, std::string* name);
