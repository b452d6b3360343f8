// Stand-ins of the members that are not built yet, so that main and every
// operation built so far link and run. A stand-in operation runs the frame (so it
// answers 200 without connection objects and passes a not-ready answer on) and then
// reports that it is not available with result 0. Whoever builds a member deletes
// its entry here in the same commit.
#include "frontend/DebugLog.h"
#include "operations/PrinterOperations.h"

namespace {

ResultCode NotAvailable(const char* name)
{
    WriteDebugLog("*ERR - %s is not available.", name);
    return 0;
}

OperationFrameSpec Pending(const char* name, bool accept114, DeviceCheck check = DeviceCheck::First)
{
    OperationFrameSpec spec;
    spec.name = name;
    spec.accept114 = accept114;
    spec.deviceCheck = check;
    return spec;
}

}  // namespace

ResultCode CPrinterOperations::NotBuiltYet(const OperationFrameSpec& spec)
{
    return RunFrame(spec, [&](OperationScope&) { return NotAvailable(spec.name); });
}

// ---- Sends ----
ResultCode CPrinterOperations::SendTqz(const std::string&, bool) { return NotBuiltYet(Pending("SendTqz", true)); }
ResultCode CPrinterOperations::SendCsv(const std::string&, int) { return NotBuiltYet(Pending("SendCsv", false)); }
ResultCode CPrinterOperations::SendFiles(const std::vector<std::string>&, bool, bool)
{
    return NotBuiltYet(Pending("SendFiles", false, DeviceCheck::None));
}
