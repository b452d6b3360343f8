#pragma once
// Loading the program's shared libraries (dlopen with every symbol resolved at
// once, kept out of the global namespace), and saying on standard error which one
// could not be loaded and why: a result line such as "tvlsnmp.dll need to place in
// same folder with Zentag.exe." names neither the file looked for nor the reason.
#include <string>

// The loaded module, or null; then *error holds the loader's reason without the
// path in front of it (empty when `error` is null).
void* OpenLibrary(const std::string& path, std::string* error = nullptr);

// "Zentag: cannot load <path>: <reason>", once per path and run.
void ReportLibraryNotLoaded(const std::string& path, const std::string& reason);

// OpenLibrary, reporting a failure.
void* OpenLibraryOrReport(const std::string& path);
