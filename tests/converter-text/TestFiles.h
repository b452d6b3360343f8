// Helpers of the converter-text tests: a private scratch folder, files written
// byte for byte, an environment variable set for one test, a message catcher.
#pragma once

#include "IMessageSink.h"
#include "MessageSink.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace cnvtest {

using Bytes = std::vector<uint8_t>;

class ScratchFolder {
public:
    ScratchFolder()
        : dir_(platform::CreateUniqueFolder(platform::GetTempFolder(), "cnvtext-"))
    {
        EXPECT_FALSE(dir_.Empty());
    }
    const std::string& Path() const { return dir_.Path(); }
    std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }
    std::u16string WideFile(const std::string& name) const { return platform::Utf8ToUtf16(File(name)); }

private:
    platform::TempDir dir_;
};

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline void WriteText(const std::string& path, const std::string& text)
{
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

inline std::optional<Bytes> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Sets (or, with nullptr, clears) an environment variable until the end of scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The ANSI code page comes from LC_ALL first; this pins it for one test.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : all_("LC_ALL", name) {}

private:
    ScopedEnv all_;
};

// Catches the converter's messages for one test.
class MessageCatcher : public IMessageSink {
public:
    MessageCatcher() { MessageSink::Set(this); }
    ~MessageCatcher() override { MessageSink::Set(nullptr); }
    void Show(std::u16string_view text) override { messages.emplace_back(text); }
    std::vector<std::u16string> messages;
};

inline std::string Utf8(std::u16string_view s) { return platform::Utf16ToUtf8(s); }

// "41 0D 20 " for the bytes 0x41, 0x0D, 0x20.
inline std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
        out += ' ';
    }
    return out;
}

} // namespace cnvtest
