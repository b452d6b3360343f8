#pragma once
// The SNMP library loaded from a file: dlopen with every symbol resolved at once and
// kept out of the global namespace, the two functions looked up by name. A library
// that loads without its functions stays loaded until the binding ends.
#include <string>

#include "connections/ISnmpBinding.h"
#include "platform/process/SharedLibrary.h"

// The SNMP library's file in the program folder; empty when the folder is unknown.
std::string SnmpLibraryPath();

class DlSnmpBinding final : public ISnmpBinding {
public:
    // An empty path loads nothing.
    explicit DlSnmpBinding(const std::string& path);
    ~DlSnmpBinding() override = default;

    bool IsLoaded() const { return library_.IsLoaded(); }
    bool IsBound() const override;
    // Both answer failure (non-zero) when unbound.
    int SnmpInit(TvlSnmpContext* context, int flag) override;
    int GMain2(TvlSnmpContext* context, TvlSnmpRequest* request, int flag, const char* address) override;

private:
    platform::SharedLibrary library_;
    TvlSnmpInitFn init_ = nullptr;
    TvlSnmpGetFn get_ = nullptr;
};
