// Memory that held a password or a private key is cleared before it goes back to
// the heap. This binary replaces the global allocation functions: while a test
// watches, every block that is freed is searched for the secrets first, so a buffer
// freed as it was (or cleared by a store the compiler dropped) is caught.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "UsbWriteDump.h"
#include "TransferFixture.h"
#include "cli/CommandArgs.h"
#include "cli/CommandLineParser.h"
#include "cli/ProgramRun.h"

namespace {

// Each block carries its size in front of it, so that a freed block can be searched
// whole.
constexpr std::size_t kPrefix = 16;

struct Watched {
    const char* bytes = nullptr;
    std::size_t length = 0;
    bool freed = false; // a freed block still held it
};

constexpr std::size_t kMaxWatched = 4;
Watched g_watched[kMaxWatched];
bool g_watching = false;

void* Allocate(std::size_t size)
{
    void* base = std::malloc(size + kPrefix);
    if (base == nullptr) return nullptr;
    *static_cast<std::size_t*>(base) = size;
    return static_cast<char*>(base) + kPrefix;
}

void Release(void* block)
{
    if (block == nullptr) return;
    char* base = static_cast<char*>(block) - kPrefix;
    if (g_watching) {
        const std::size_t size = *reinterpret_cast<std::size_t*>(base);
        for (Watched& w : g_watched) {
            if (w.bytes != nullptr && memmem(block, size, w.bytes, w.length) != nullptr) w.freed = true;
        }
    }
    std::free(base);
}

void* AllocateOrThrow(std::size_t size)
{
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace certtest {
namespace {

// Watches the secrets from construction to Stop(); the secrets' own strings must
// outlive it.
class FreedBlocks {
public:
    // No copies are made: a copy would be a freed block holding the secret.
    explicit FreedBlocks(std::initializer_list<std::reference_wrapper<const std::string>> secrets)
    {
        EXPECT_LE(secrets.size(), kMaxWatched);
        std::size_t i = 0;
        for (const std::string& secret : secrets) {
            if (i == kMaxWatched) break;
            g_watched[i++] = Watched{secret.data(), secret.size(), false};
        }
        g_watching = true;
    }
    ~FreedBlocks() { Stop(); }
    FreedBlocks(const FreedBlocks&) = delete;
    FreedBlocks& operator=(const FreedBlocks&) = delete;

    void Stop()
    {
        g_watching = false;
        for (std::size_t i = 0; i < kMaxWatched; ++i) {
            if (g_watched[i].bytes != nullptr) freed_[i] = g_watched[i].freed;
            g_watched[i] = Watched{};
        }
    }
    // True when a block freed while watching held secret i.
    bool Held(std::size_t i) const { return freed_[i]; }

private:
    bool freed_[kMaxWatched] = {};
};

class SecretClearingTest : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        // A series 7 model F printer, on which every operation is supported.
        certStatus.live.bytes[4] = 'F';
        certStatus.certificates = true;
        DumpWritesAsTheUsbPort(port, clock, lastWriteAt);
        ops.SetPortInstances(&dataPort, &port, &certStatus, &vireon, &console);
    }

    FakePort port{&wire, "port"};
    uint64_t lastWriteAt = 0;
    FakeStatus certStatus{&wire, &clock};
};

// The watch itself: a block freed as it was is caught.
TEST_F(SecretClearingTest, AFreedBlockHoldingASecretIsSeen)
{
    const std::string secret = "watched-secret-0123456789";
    FreedBlocks freed({secret});
    delete new std::string(secret + " and more");
    freed.Stop();
    EXPECT_TRUE(freed.Held(0));
}

TEST_F(SecretClearingTest, AnUploadFreesNoBlockHoldingThePasswordOrTheKey)
{
    // Long enough for the heap, and a file that makes the record buffers grow.
    const std::string secret = "Zentag-clearing-Secret-0123456789";
    const std::string key = "-----BEGIN PRIVATE KEY MATERIAL-----" + std::string(3000, 'k');
    const std::string path = WriteFile("client.p12", key);
    const std::string keyStart = key.substr(0, 36);
    {
        FreedBlocks freed({secret, keyStart});
        ASSERT_EQ(ops.SendClientCertificate(path, secret), -1);
        freed.Stop();
        EXPECT_FALSE(freed.Held(0)) << "the password";
        EXPECT_FALSE(freed.Held(1)) << "the certificate file";
    }
    ASSERT_EQ(port.writes.size(), 1u);
    const std::string written(port.writes[0].begin(), port.writes[0].end());
    EXPECT_NE(written.find(secret), std::string::npos) << "the printer got it";
    EXPECT_NE(written.find(key), std::string::npos);
}

TEST_F(SecretClearingTest, TheParsedPasswordsAreClearedWithTheParsedArguments)
{
    const std::string replaced = "Zentag-first-Secret-0123456789";
    const std::string secret = "Zentag-parsed-Secret-0123456789";
    const std::string transfer = "Zentag-transfer-Secret-0123456789";
    std::vector<std::string> arguments = {"Zentag",
                                          "/printer:Label USB",
                                          "/send_client_certificate:client.p12",
                                          "/password:" + replaced,
                                          "/password:\"" + secret + "\"",
                                          "/secure_transfer_password:" + transfer};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    {
        FreedBlocks freed({replaced, secret, transfer});
        {
            CommandArgs args;
            std::string bad;
            ResultCode result = kResultSuccess;
            ASSERT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &args, &bad, &result)) << bad;
            EXPECT_EQ(args.password, secret);
            EXPECT_EQ(args.secure_transfer_password, transfer);
        }
        freed.Stop();
        EXPECT_FALSE(freed.Held(0)) << "the password given first";
        EXPECT_FALSE(freed.Held(1)) << "the password";
        EXPECT_FALSE(freed.Held(2)) << "the transfer password";
    }
}

// An argument without ':' or '=' is masked whole; the copy that was looked at to
// decide that must not go back to the heap with the password in it.
TEST_F(SecretClearingTest, MaskingAnArgumentFreesNoBlockHoldingItsSecret)
{
    // In lower case: the name is looked at in lower case.
    const std::string secret = "zentag-masked-secret-0123456789";
    const std::string arguments[] = {"/password" + secret, "\"/PASSWORD" + secret, "/password:" + secret,
                                     "/passwrd=" + secret};
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        FreedBlocks freed({secret});
        const std::string masked = MaskSecretArgument(argument);
        freed.Stop();
        EXPECT_EQ(masked.find(secret), std::string::npos);
        EXPECT_FALSE(freed.Held(0));
    }
}

// A whole run logs its arguments and keeps the one it refused: neither copy may be
// freed with a password in it.
TEST_F(SecretClearingTest, ARunFreesNoBlockHoldingAPasswordOfItsArguments)
{
    const std::string given = "Zentag-given-Secret-0123456789";
    const std::string mistyped = "Zentag-mistyped-Secret-0123456789";
    const std::vector<std::vector<std::string>> runs = {{"Zentag", "/version", "/password:" + given},
                                                        {"Zentag", "/version", "/passwrd:" + mistyped}};
    for (std::vector<std::string> arguments : runs) {
        SCOPED_TRACE(arguments.back());
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        CaptureConsole();
        {
            FreedBlocks freed({given, mistyped});
            RunProgram(static_cast<int>(arguments.size()), argv.data());
            freed.Stop();
            EXPECT_FALSE(freed.Held(0)) << "the password";
            EXPECT_FALSE(freed.Held(1)) << "the mistyped password option";
        }
        Console();
    }
    EXPECT_EQ(Log().find(given), std::string::npos);
    EXPECT_EQ(Log().find(mistyped), std::string::npos);
}

} // namespace
} // namespace certtest
