#pragma once
// One run of the program: parse the command line, carry out one local command or
// one dispatch row against the target, print the result and end with its exit
// status. main only calls RunProgram.
#include <optional>

#include "cli/Dispatch.h"
#include "cli/ProgramArguments.h"
#include "common/ResultTable.h"

// What a run did, for tests that call RunProgram in-process.
struct RunTrace {
    bool elevated = false; // ended at once, nothing done
    bool parsed = false;   // the command line was accepted
    std::optional<LocalCommand> localCommand;
    std::optional<DispatchRow> dispatchRow; // the row chosen (its checks may stop it)
    bool operationCalled = false;           // the row's operation or setting call ran
    ResultCode result = kResultSuccess;     // the final result code
};

// The warning line printed before the commands that write into the printer.
inline constexpr const char* kWarningLine = "***** DON'T TURN OFF THE MACHINE OR CANCEL WHILE UPDATING *****\n";

// Returns the process exit status (ExitStatusFromResult of the final result; 1 for
// an elevated run, which does nothing; at least 1 when standard output lost a line).
// The arguments are taken (their secrets blanked in argv) before anything else.
int RunProgram(int argc, char** argv, RunTrace* trace = nullptr);
// The same for arguments taken already.
int RunProgram(ProgramArguments& arguments, RunTrace* trace = nullptr);
