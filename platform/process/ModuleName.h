#pragma once
// A library that the program loads as "X.dll" is the file "X.so" here: the suffix is
// swapped, the name kept as written. cmake/ZentagModules.cmake applies the same rule.
#include <string>

namespace platform {

std::string ModuleFileName(const std::string& dllName);

} // namespace platform
