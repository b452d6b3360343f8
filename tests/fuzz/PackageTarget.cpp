// The transfer-package reader on any file: a result code, and records that lie
// within the file.
#include "FuzzSupport.h"

#include "operations/PrinterOperations.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPrinterOperations operations;
    std::string modelName;
    std::vector<Tq3HeaderInfo> records;
    int restart = 0;
    int reconnect = 0;
    char series = 0;
    char model = 0;
    char country = 0;
    const std::string path = fuzzsupport::WriteFile("package.rpk", data, size);
    if (operations.ReadRpkFile(path, &modelName, &records, &restart, &reconnect, &series, &model, &country) == -1) {
        uint64_t described = 0;
        for (const Tq3HeaderInfo& record : records) described += record.dataSize;
        if (described > size) fuzzsupport::Fail("a package was read with more data than the file holds");
    }
    return 0;
}
