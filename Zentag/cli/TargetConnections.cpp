/*
 * Builds the run's connection objects from the parsed arguments, and a print queue is used before
 * an address. Each object goes through MakeOrNull, so a failed allocation leaves a null pointer
 * for later checks to meet. When the program was started with no arguments, it opens the queue
 * window or the web page and returns false instead of building anything. For an address, the
 * status object's library check decides whether the run goes on.
 */
#include "cli/TargetConnections.h"

#include <new>
#include <utility>

#include "connections/CPort_Firm.h"
#include "connections/CPort_Lan9100.h"
#include "connections/CPort_Printer.h"
#include "connections/CStatus_printer.h"
#include "connections/CStatus_snmp.h"
#include "connections/Vireon.h"
#include "common/ShellUtils.h"

namespace {

// An object whose allocation fails stays null: the operations then stop at their
// check of the connection objects (200) instead of the run aborting.
template <class Object, class... Args>
std::unique_ptr<Object> MakeOrNull(Args&&... args)
{
    // Only std::bad_alloc is caught; any other exception from a constructor passes to the caller.
    try {
        return std::make_unique<Object>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

bool BuildTargetConnections(const CommandArgs& args, int argc, const CConsoleWriter& console, ResultCode* result,
                            TargetConnections* out)
{
    if (!args.printer.empty()) {
        // The queue name is checked before anything else is made, so a long name leaves *out
        // empty.
        if (args.printer.size() > kMaxPathLength) {
            *result = kResultPathTooLong;
            console.PrintResult(*result, std::string());
            return false;
        }
        // Only the program's own file name gave the queue.
        if (argc == 1) {
            // *result is not written on this path, so the caller's value stands.
            OpenPrinterQueueWindow(args.printer);
            return false;
        }
        out->dataPort = MakeOrNull<CPort_Printer>(args.printer);
        out->firmwarePort = MakeOrNull<CPort_Firm>(args.printer);
        // The queue's status object comes from CStatus_printer's own factory, not from MakeOrNull.
        out->status = CStatus_printer::ForQueue(args.printer);
        // The third argument is false for a queue; the address branch passes true.
        out->vireon = MakeOrNull<Vireon>(args.printer, args.secure_transfer_password, false);
        return true;
    }
    if (!args.ip.empty()) {
        if (argc == 1) {
            OpenPrinterWebPage(args.ip);
            return false;
        }
        out->dataPort = MakeOrNull<CPort_Lan9100>(args.ip);
        out->firmwarePort = MakeOrNull<CPort_Lan9100>(args.ip);
        out->status = MakeOrNull<CStatus_snmp>(args.ip);
        out->vireon = MakeOrNull<Vireon>(args.ip, args.secure_transfer_password, true);
        // A null status object skips the check, and *result stays as the caller set it.
        if (out->status) {
            *result = out->status->IsSnmpLibReady();
            // kResultSnmpLibraryMissing lets the run go on, and *result keeps that code for the
            // caller.
            if (*result != kResultSuccess && *result != kResultSnmpLibraryMissing) {
                console.PrintResult(*result, std::string());
                return false;
            }
        }
    }
    // With neither a queue nor an address, *out stays empty and *result untouched.
    return true;
}
