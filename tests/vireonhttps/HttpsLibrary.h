#pragma once
// The HTTPS client library of the built program folder, for the clients that these
// tests make in their own process: the tests' folder holds no libraries.
#include <string>

#include "platform/process/ModuleName.h"

inline std::string BuiltHttpsLibrary()
{
    return std::string(ZENTAG_BIN_DIR) + "/" + platform::ModuleFileName("VireonHttps.dll");
}
