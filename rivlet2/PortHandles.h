#pragma once
// The three handles of a port: the main handle (read and write), the write handle
// and the read handle. A missing handle is null: no descriptor value stands for
// "invalid".
#include "rivlet2/IUsbHandle.h"

#include <memory>

namespace rivlet2 {

struct PortHandles {
    std::unique_ptr<IUsbHandle> main;
    std::unique_ptr<IUsbHandle> write;
    std::unique_ptr<IUsbHandle> read;

    bool Complete() const { return main && write && read; }
    void Close()
    {
        main.reset();
        write.reset();
        read.reset();
    }
};

} // namespace rivlet2
