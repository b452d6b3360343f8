#pragma once
// The client of the printer's HTTPS management interface. Each request is one
// POST with the verb "Post" to port 443, authenticated after a 401 with the best
// scheme the server offers (never Basic). The printer's certificate is verified;
// the program's user key may name a CA file to trust (HttpsCaFile) and may relax
// the certificate checks (HttpsRelaxChecks, a DWORD, off unless set to a non-zero
// value). The HTTP work is done by the HTTPS client library, loaded on the first
// request; without it every request fails at its start.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connections/IVireon.h"

class VireonLibrary;

class Vireon : public IVireon {
public:
    static constexpr const char* kUserName = "admin";
    static constexpr const char* kAgentName = "TVAdmin";
    static constexpr const char* kPjlPath = "vireon/pjl";
    static constexpr const char* kFirmwarePath = "/vireon/firmware";
    static constexpr const char* kCaFileValue = "HttpsCaFile";
    static constexpr const char* kRelaxChecksValue = "HttpsRelaxChecks";
    // Requests larger than this show a progress line.
    static constexpr uint32_t kProgressThreshold = 10000;

    // lan: `target` is the printer's address; otherwise a print-queue name whose
    // standard TCP/IP port gives the address (else the host stays empty).
    // libraryPath: the HTTPS client library; empty for the program folder's.
    Vireon(std::string target, std::string password, bool lan, std::string libraryPath = {});
    ~Vireon() override;

    int GetHttpHead(int kind, std::string* method, std::string* header) override;
    uint32_t choose_auth_scheme(uint32_t offered) override;
    bool SendHttpRequest(int kind, std::string host, std::string path, std::string user, std::string password,
                         const void* data, uint32_t size, uint32_t* httpStatus, std::string* body) override;
    int32_t Send(int pathKind, int headKind, const void* data, uint32_t size) override;
    int32_t InquireModelCode() override;
    int32_t GetHttpRequestCode(uint32_t httpStatus, std::string body) override;
    bool GetResponseStatus(std::string body, std::string* value) override;
    bool IsHttpTransfer() override;
    bool SetHttpTransfer(bool on) override;
    std::string GetPassword() override;

    const std::string& Host() const { return host_; }

    // The resolve, connect, send and receive time limit of a request of `size`
    // bytes: (size / 50000 + 5) seconds that a step may go without progress.
    static uint32_t TimeLimitMs(uint32_t size);
    // One progress step: a hundredth of the time limit plus 5 seconds.
    static uint32_t ProgressStepMs(uint32_t timeLimitMs);
    // The schemes named by WWW-Authenticate header values, as AuthScheme bits.
    static uint32_t OfferedSchemes(const std::vector<std::string>& wwwAuthenticate);
    // The 50-byte PJL model-code inquiry.
    static std::string ModelCodeInquiry();

private:
    // The bound library, loaded on first use; null when it cannot be loaded.
    VireonLibrary* Library();
    // False when the thread could not be started (the request goes on without it).
    bool StartProgress(uint32_t stepMs);
    // Signals the progress thread, wakes it and waits for it; no-op when none runs.
    void StopProgress();
    // Stops the thread and completes the progress line: up to 100 after success,
    // the current percentage after failure.
    void FinishProgress(bool success);
    void ProgressLoop(uint32_t stepMs);

    std::string host_;
    std::string password_;
    std::string userName_ = kUserName;
    bool httpTransfer_ = false;
    int32_t modelCodeResult_ = 0;
    std::string libraryPath_;
    std::unique_ptr<VireonLibrary> library_;

    std::thread progressThread_;
    std::atomic<uint32_t> percent_{0};
    std::atomic<bool> stop_{false};
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
};
