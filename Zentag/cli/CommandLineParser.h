#pragma once
// Turns the program's arguments into CommandArgs. The parser never prints; it logs
// each argument (secrets masked) and reports the first argument it refuses.
#include <string>

#include "cli/CommandArgs.h"
#include "common/ResultTable.h"

// True when every argument was accepted. On false, *badArgument holds the refused
// argument (empty for an empty argument) and *result holds 0 or 118 when the
// refusal has a code of its own; otherwise *result is left as the caller set it.
bool ParseCommandLine(int argc, char** argv, CommandArgs* args, std::string* badArgument, ResultCode* result);

// The argument as it may be logged: when its option name (the text up to the
// first ':' or '=', in any letter case, behind leading quotes or blanks) holds
// "pass", its value becomes "***", and an argument without ':' or '=' is "***"
// whole. So the value of /password: and /secure_transfer_password: is never
// logged, nor that of a mistyped form of them that the parser refuses.
std::string MaskSecretArgument(const std::string& argument);

// Overwrites, in argv itself, the part of each argument that MaskSecretArgument
// masks, so that other processes reading the command line do not see it. True when
// an argument held a secret.
bool ClearSecretArguments(int argc, char** argv);
