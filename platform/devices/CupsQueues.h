#pragma once
// The local print queues of the CUPS server the user's client settings name
// (CUPS_SERVER, else the user's and the machine's client.conf, else the local
// default), asked once with CUPS-Get-Printers. A server that is not there fails at
// once; the lookup of its name, the connection and the answer together are given
// about a second. Part of the
// spooler view (platform/devices/Spooler.h), the only user of libcups, which it opens by
// name (libcups.so.2) on its first lookup; without it there are no CUPS queues.
#include <string>
#include <vector>

namespace platform {

struct CupsQueue {
    std::string name;         // "printer-name"
    std::string makeAndModel; // "printer-make-and-model"
    std::string deviceUri;    // "device-uri"
    bool printing = false;    // "printer-state" is processing
};

// Asks the server now. False when no server answered in time or it refused;
// *unasked then says which server could not be asked and why (empty without
// libcups: there is no server to ask).
bool FetchCupsQueues(std::vector<CupsQueue>& queues, std::string* unasked = nullptr);

// What the first call of the process found for the server the environment names
// now (a call after CUPS_SERVER changed asks again); empty without a server.
std::vector<CupsQueue> CupsQueuesOfProcess();

// For the lookup of CupsQueuesOfProcess: "the CUPS server NAME could not be asked
// (why)", NAME a socket's path or host:port; empty when it answered.
std::string CupsServerUnasked();

// Forgets what CupsQueuesOfProcess found, so that the next call asks again.
void ForgetCupsQueues();

} // namespace platform
