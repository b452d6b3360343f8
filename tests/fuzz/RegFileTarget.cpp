// The registry file: any text parses without fault, and what is written from the
// parsed tree reads back as the same tree (its text written again is the same).
#include "FuzzSupport.h"

#include "platform/registry/RegFile.h"
#include "platform/registry/RegistryTree.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::RegistryTree first;
    platform::ParseRegText(text, first);
    const std::string written = platform::FormatRegText(first);

    platform::RegistryTree second;
    platform::ParseRegText(written, second);
    if (platform::FormatRegText(second) != written)
        fuzzsupport::Fail("a written registry file reads back as another tree");
    return 0;
}
