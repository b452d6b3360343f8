#pragma once
// Turns the program's arguments into CommandArgs. The parser never prints; it logs
// each argument (secrets masked) and reports the first argument it refuses.
#include <string>

#include "frontend/CommandArgs.h"
#include "frontend/ResultTable.h"

// True when every argument was accepted. On false, *badArgument holds the refused
// argument (empty for an empty argument) and *result holds 0 or 118 when the
// refusal has a code of its own; otherwise *result is left as the caller set it.
bool ParseCommandLine(int argc, char** argv, CommandArgs* args, std::string* badArgument,
                      ResultCode* result);

// The argument as it may be logged: the value of /password: and
// /secure_transfer_password: becomes "***". The option text is matched in any
// letter case and behind leading quotes or blanks, so a mistyped option that the
// parser refuses is masked too.
std::string MaskSecretArgument(const std::string& argument);
