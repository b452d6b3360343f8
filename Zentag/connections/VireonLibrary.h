#pragma once
// The HTTPS client library bound by name: loaded with every symbol resolved at once
// and kept out of the global namespace. A library that is missing, does not load or
// lacks a function leaves the binding unbound.

#include <string>

#include "platform/process/SharedLibrary.h"
#include "vireonhttps/VireonHttps.h"

// The library's file in the program folder; empty when the folder is unknown.
std::string VireonLibraryPath();

class VireonLibrary {
public:
    explicit VireonLibrary(const std::string& path);
    ~VireonLibrary() = default;
    VireonLibrary(const VireonLibrary&) = delete;
    VireonLibrary& operator=(const VireonLibrary&) = delete;

    bool IsBound() const { return close != nullptr; }

    // All null while unbound.
    PFN_vireon_https_open open = nullptr;
    PFN_vireon_https_set_credentials setCredentials = nullptr;
    PFN_vireon_https_exchange exchange = nullptr;
    PFN_vireon_https_close close = nullptr;

    // The library as loaded: its path and what it lacked.
    const platform::SharedLibrary& Library() const { return library_; }

private:
    platform::SharedLibrary library_;
};
