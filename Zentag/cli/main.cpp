#include "cli/ProgramRun.h"
#include "platform/StopSignals.h"

int main(int argc, char** argv)
{
    platform::StopSignals::Install();
    return RunProgram(argc, argv);
}
