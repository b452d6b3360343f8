// The message file converter on any file.
#include "ConverterFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Convert(CnvVmtToTq3, "messages.vmt", data, size);
    return 0;
}
