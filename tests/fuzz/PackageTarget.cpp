// The transfer-package reader on any file: a result code, and records that lie
// within the file.
#include "FuzzSupport.h"

#include "operations/RpkReader.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PackageRead read;
    const std::string path = fuzzsupport::WriteFile("package.rpk", data, size);
    if (ReadRpkFile(path, &read) == -1) {
        uint64_t described = 0;
        for (const Tq3HeaderInfo& record : read.records) described += record.dataSize;
        if (described > size) fuzzsupport::Fail("a package was read with more data than the file holds");
    }
    return 0;
}
