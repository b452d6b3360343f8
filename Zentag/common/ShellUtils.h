#pragma once
// The two shell actions of a run under another program name without arguments.
// Both start a program with an argument vector (never a shell), do not wait for it,
// and ignore failures.
#include <string>

// Shows the state of the print queue `printer`: the page of a CUPS queue on the
// local CUPS server; nothing (said on standard error) for a queue of the registry
// file, whose spool file is never handed to an opener.
void OpenPrinterQueueWindow(const std::string& printer);
// Opens "http://<host>" in the user's browser (xdg-open).
void OpenPrinterWebPage(const std::string& host);
