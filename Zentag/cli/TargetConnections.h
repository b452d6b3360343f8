#pragma once
// The connection objects of the run's one target: the data port, the firmware
// port, the status object and the HTTPS client. The run owns them for its whole
// length and lends them to the operations object; a print queue wins over an
// address.
#include <memory>

#include "connections/IPort.h"
#include "connections/IStatus.h"
#include "connections/IVireon.h"
#include "cli/CommandArgs.h"
#include "common/ConsoleWriter.h"
#include "common/ResultTable.h"

struct TargetConnections {
    std::unique_ptr<IPort> dataPort;
    std::unique_ptr<IPort> firmwarePort;
    std::unique_ptr<IStatus> status;
    std::unique_ptr<IVireon> vireon;
};

// Builds the objects for the target of `args` into *out. False when the run ends
// here: a queue name that is too long (103, printed), the queue window or web page
// opened for a run under the target's name without arguments (nothing printed), or
// a status object that cannot work at all (printed). *result is set where the
// target decides it (103, or the status object's answer -1 or 114).
bool BuildTargetConnections(const CommandArgs& args, int argc, const CConsoleWriter& console, ResultCode* result,
                            TargetConnections* out);
