/*
 * Wraps the prctl dumpable flag, clearing it for the process and reading whether it is still set.
 */
#include "platform/memory/Undumpable.h"

#include <sys/prctl.h>

namespace platform {

bool MakeProcessUndumpable() { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

bool IsProcessDumpable() { return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0; }

} // namespace platform
