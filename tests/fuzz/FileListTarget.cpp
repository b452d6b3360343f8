// The file list of a multi-file send: any value, and any ".csv" list file.
#include "FuzzSupport.h"

#include "cli/SendFileList.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> list;
    BuildSendFileList(std::string(reinterpret_cast<const char*>(data), size), &list);

    list.clear();
    BuildSendFileList(fuzzsupport::WriteFile("files.csv", data, size), &list);
    return 0;
}
