#include "cli/ProgramArguments.h"
#include "cli/ProgramRun.h"
#include "platform/process/StopSignals.h"

int main(int argc, char** argv)
{
    // Any local user reads the command line: its secrets go before anything else.
    ProgramArguments arguments(argc, argv);
    platform::StopSignals::Install();
    return RunProgram(arguments);
}
