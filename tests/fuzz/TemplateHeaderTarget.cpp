// The template-file header reader on any file, and both header forms on any bytes.
#include "FuzzSupport.h"

#include "operations/Tq3Reader.h"
#include "common/Tq3HeaderInfo.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PackageRead read;
    ReadTq3FileHeader(fuzzsupport::WriteFile("template.tq3", data, size), &read);

    // The forms read only the bytes they are given.
    const Tq3HeaderInfo shortForm = Tq3HeaderInfo::FromHeader64(data, size);
    const Tq3HeaderInfo longForm = Tq3HeaderInfo::FromHeader128(data, size);
    if (shortForm.Title().size() > 16 || longForm.DatabaseTitle().size() > 16)
        fuzzsupport::Fail("a header title longer than its field");
    return 0;
}
