// Layouts written into a test's folder and opened with the converter's layout
// reader. Needs the converter core.
#pragma once

#include "Bytes.h"
#include "Files.h"
#include "Utf16.h"

#include "layout/reader/LyfFile.h"

#include "platform/text/IniFile.h"

#include <string>

namespace cnvtest {

// Writes `bytes` as the layout file `path` and opens the reader on it, as on its
// own copy; the profile cache is forgotten first, so the reader sees these bytes.
inline CLyfFile OpenWrittenLayout(const std::string& path, const Bytes& bytes)
{
    WriteBytes(path, bytes);
    platform::ForgetProfileCache();
    return CLyfFile(Wide(path), Wide(path));
}

} // namespace cnvtest
