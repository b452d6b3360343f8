#pragma once
// The console text of the printer's user-font list.
#include <string>
#include <vector>

#include "connections/UserFontEntry.h"

// "No font was found." for an empty list; otherwise the heading
// "Index Font                 Size" and, per entry in list order, a line
// "\n%3d   %-15s %sKB" of index, name (control characters escaped) and size in KB
// (grouped, 7 wide).
std::string FormatFontList(const std::vector<UserFontEntry>& fonts);
