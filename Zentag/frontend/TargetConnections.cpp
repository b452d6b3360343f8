#include "frontend/TargetConnections.h"

#include "frontend/ShellUtils.h"

bool BuildTargetConnections(const CommandArgs& args, int argc, const CConsoleWriter& console,
                            ResultCode* result, TargetConnections* out)
{
    if (!args.printer.empty()) {
        if (args.printer.size() > kMaxPathLength) {
            *result = 103;
            console.PrintResult(*result, std::string());
            return false;
        }
        // Only the program's own file name gave the queue.
        if (argc == 1) {
            OpenPrinterQueueWindow(args.printer);
            return false;
        }
        // The queue's ports, status object and HTTPS client are made here once
        // their classes exist; until then the operations find none.
        return true;
    }
    if (!args.ip.empty()) {
        if (argc == 1) {
            OpenPrinterWebPage(args.ip);
            return false;
        }
        // The address's ports, status object and HTTPS client are made here once
        // their classes exist; until then the operations find none.
        if (out->status) {
            *result = out->status->IsSnmpLibReady();
            if (*result != kResultSuccess && *result != 114) {
                console.PrintResult(*result, std::string());
                return false;
            }
        }
    }
    return true;
}
