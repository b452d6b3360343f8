// One value of a profile (INI) file, read as the converter's header and trailers
// read it: default empty, at most 259 characters (a 260-character buffer).
#pragma once

#include <string>

// Empty when the file, section or key is missing or `profilePath` is empty.
std::u16string ReadProfileText(const std::u16string& profilePath, const char16_t* section, const char16_t* key);
