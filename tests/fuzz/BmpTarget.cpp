// The bitmap converter: any file converts or is refused, within the memory of the
// part that a bitmap template keeps.
#include "ConverterFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Convert(CnvBmpToTq3, "image.bmp", data, size);
    return 0;
}
