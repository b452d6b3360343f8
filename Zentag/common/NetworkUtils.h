#pragma once
// The socket layer's one-time start and host-name resolution.
#include <string>

// Starts the socket layer once per process; true when it is started.
bool StartWinsock();
// Marks the socket layer as stopped (main's clean-up at the end of a run).
void StopWinsock();
bool IsWinsockStarted();

// Resolves `name` for a TCP stream socket and writes the first IPv4 address of the
// answer in dotted form into `address`. False (address unchanged) when there is none.
bool ResolveHostName(const std::string& name, std::string& address);

// Tests replace the resolver to avoid any name service; null restores the real one.
using HostResolverFn = bool (*)(const std::string& name, std::string& address);
void SetHostResolverForTesting(HostResolverFn resolver);
