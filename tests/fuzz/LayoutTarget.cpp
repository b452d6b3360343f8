// The layout converter on any layout file.
#include "ConverterFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Convert(CnvLyfToTq3, "label.lyf", data, size);
    return 0;
}
