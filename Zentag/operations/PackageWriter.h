#pragma once
// The transfer package the program writes itself when no converter build is there
// for a template-data file: the PJL preamble, the printer's model name (its device
// name after the first space) with zero padding to an even offset, the lead-in,
// the file's header, the body size and the body. Only the first template of the
// file is packed; a file that starts with a lead-in is taken from behind it.
#include <string>

#include "common/ResultTable.h"

// `package` is made new: an entry of that name already there (a file, a link) fails
// with 109 and is left as it is.
// -1 on success; 0 for an empty argument or no memory, 109 when the template file
// cannot be read or the package not written, 110 when the template file is not one
// (too short, a wrong header, or fewer body bytes than its header announces).
ResultCode TQ3_to_RPK(const std::string& tq3Path, const std::string& package, const std::string& deviceName);
