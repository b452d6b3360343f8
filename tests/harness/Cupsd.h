#pragma once
// A private CUPS server for one test (Debian's cups package): its configuration,
// state and spool in a folder of its own under /tmp, listening on a Unix socket
// only (no network, no browsing, no authentication), with the installed back ends
// (a stand-in where one may be run by root only and the test is not root),
// started when the object is
// made and stopped when it ends (SIGTERM; SIGKILL after 5 s), its folder removed.
// A test points CUPS_SERVER at Socket() and adds queues with lpadmin. A server
// that does not start fails the test, and so does a missing package: the tests of
// CUPS queues must run wherever the suite runs.
#include <string>
#include <vector>

#include <sys/types.h>

namespace harness {

class Cupsd {
public:
    // True when cupsd and lpadmin are installed.
    static bool Installed();
    // What a test says when they are not.
    static constexpr const char* kMissing = "cupsd and lpadmin are missing: scripts/install-deps installs cups";

    Cupsd();
    ~Cupsd();
    Cupsd(const Cupsd&) = delete;
    Cupsd& operator=(const Cupsd&) = delete;

    // True when the server answers on its socket and has not ended.
    bool Running();
    const std::string& Socket() const { return socket_; }

    // lpadmin -p NAME -v URI -E: an enabled raw queue. False (and a test failure
    // with lpadmin's output) when it is refused.
    bool AddQueue(const std::string& name, const std::string& deviceUri);
    // lp -d NAME: a job of a few bytes. False (and a test failure) when refused.
    bool SubmitJob(const std::string& queue);
    // Runs a CUPS command (lpstat, lpadmin ...) against this server; its output.
    std::string Command(const std::vector<std::string>& arguments, int* exitStatus = nullptr) const;

    void Stop();

    // The server's error log so far (for assertion messages).
    std::string ErrorLog() const;

private:
    bool Start();
    bool Reaped();

    std::string folder_;
    std::string socket_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int waitStatus_ = 0;
    bool stopped_ = false;
};

} // namespace harness
