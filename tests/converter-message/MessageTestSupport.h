// Helpers of the message converter tests: a private scratch folder, files written
// and read byte for byte, message files as UTF-16 file bytes, little-endian words,
// an environment variable pinned for one test, and a source file's time as a
// template header stores it (worked out here from stat, not by the converter).
#pragma once

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace msgtest {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

class ScratchFolder {
public:
    ScratchFolder() : dir_(platform::CreateUniqueFolder(platform::GetTempFolder(), "cnvmsg-"))
    {
        EXPECT_FALSE(dir_.Empty());
    }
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

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

inline Bytes Ascii(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A text as UTF-16LE file bytes behind the mark FF FE.
inline Bytes Utf16File(const std::u16string& text)
{
    Bytes out = {0xFF, 0xFE};
    for (char16_t u : text) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

inline Bytes Word(uint16_t v)
{
    return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
}

inline Bytes Dword(uint32_t v)
{
    return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF),
            static_cast<uint8_t>((v >> 16) & 0xFF), static_cast<uint8_t>(v >> 24)};
}

inline uint16_t WordAt(const Bytes& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

inline uint32_t DwordAt(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline Bytes Slice(const Bytes& b, size_t from, size_t count)
{
    if (from >= b.size())
        return {};
    const size_t end = from + count < b.size() ? from + count : b.size();
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(end));
}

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

// One message of the body as the format lays it out: the selected word, the print
// byte length and 64 code words, the display byte length and 15 words, unused
// words 0.
inline Bytes MessageRecord(uint16_t selected, const Words& print, const Words& display)
{
    Bytes out = Word(selected);
    const Bytes printLength = Word(static_cast<uint16_t>(2 * print.size()));
    out.insert(out.end(), printLength.begin(), printLength.end());
    for (size_t i = 0; i < 64; ++i) {
        const Bytes w = Word(i < print.size() ? print[i] : 0);
        out.insert(out.end(), w.begin(), w.end());
    }
    const Bytes displayLength = Word(static_cast<uint16_t>(2 * display.size()));
    out.insert(out.end(), displayLength.begin(), displayLength.end());
    for (size_t i = 0; i < 15; ++i) {
        const Bytes w = Word(i < display.size() ? display[i] : 0);
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

// Offset of message `n` (1-based) in a template-data file: header, count word, then
// 164 bytes per message.
constexpr size_t MessageOffset(int n)
{
    return 128 + 2 + 164 * static_cast<size_t>(n - 1);
}

// Last-write time of a file as a FILETIME (100 ns units since 1601, UTC).
inline uint64_t FileTimeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    return static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ULL +
           static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100 + 116444736000000000ULL;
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

} // namespace msgtest
