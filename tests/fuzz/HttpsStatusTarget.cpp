// The status scan of the printer's HTTPS answers: any body gives a result code.
#include "FuzzSupport.h"

#include "connections/Vireon.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Vireon vireon("127.0.0.1", "", true);
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::string value;
    vireon.GetResponseStatus(body, &value);
    vireon.GetHttpRequestCode(200, body);
    return 0;
}
