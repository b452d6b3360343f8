#pragma once
// Loading the program's shared libraries and saying on standard error which one
// could not be loaded and why: a result line such as "tvlsnmp.dll need to place in
// same folder with Zentag.exe." names neither the file looked for nor the reason.
#include <string>

#include "platform/process/SharedLibrary.h"

// "Zentag: cannot load <path>: <reason>", once per path and run.
void ReportLibraryNotLoaded(const std::string& path, const std::string& reason);

// The library at `path`, its failure to load reported.
platform::SharedLibrary LoadLibraryOrReport(const std::string& path);
