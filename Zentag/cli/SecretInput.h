#pragma once
// A secret given as "-" (/password:-, /secure_transfer_password:-) is read from
// standard input, so that a script can keep it off the command line entirely: typed
// at a prompt without echo on a terminal, else one line of a pipe or file. With both
// given so, /password: takes the first line and /secure_transfer_password: the next.
#include <string>

#include "cli/CommandArgs.h"

// Replaces each "-" secret of `args` by its line. False when a line cannot be had;
// `refused` then names the argument ("/password:-") and standard error the cause.
bool ReadSecretsFromInput(CommandArgs& args, std::string* refused);
