// The CSV database converter on any file.
#include "ConverterFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Convert(CnvCsvToTq3, "data.csv", data, size);
    return 0;
}
