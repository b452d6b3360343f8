#pragma once
// The two shell actions of a run under another program name without arguments.
// Both start a program with an argument vector (never a shell), do not wait for it,
// and ignore failures.
#include <string>

// Shows the print queue `printer`.
void OpenPrinterQueueWindow(const std::string& printer);
// Opens "http://<host>" in the user's browser (xdg-open).
void OpenPrinterWebPage(const std::string& host);
