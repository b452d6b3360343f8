// Helpers of the CSV converter tests: a private scratch folder, files written and
// read byte for byte, UTF-16 texts as file bytes, an environment variable pinned for
// one test, and the local time as a template file stores it (worked out here, not
// by the converter).
#pragma once

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace csvtest {

using Bytes = std::vector<uint8_t>;

class ScratchFolder {
public:
    ScratchFolder() : dir_(platform::CreateUniqueFolder(platform::GetTempFolder(), "cnvcsv-"))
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

// A UTF-16 text as file bytes: the mark FF FE and little-endian units, or FE FF and
// big-endian units.
inline Bytes Utf16File(const std::u16string& text, bool bigEndian = false)
{
    Bytes out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char16_t u : text) {
        const auto lo = static_cast<uint8_t>(u & 0xFF);
        const auto hi = static_cast<uint8_t>(u >> 8);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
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

inline uint32_t DwordAt(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline uint64_t QwordAt(const Bytes& b, size_t at)
{
    return static_cast<uint64_t>(DwordAt(b, at)) | static_cast<uint64_t>(DwordAt(b, at + 4)) << 32;
}

inline uint16_t ByteSum(const Bytes& b, size_t from)
{
    uint32_t sum = 0;
    for (size_t i = from; i < b.size(); ++i)
        sum += b[i];
    return static_cast<uint16_t>(sum & 0xFFFF);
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

// The local time now as a FILETIME of whole seconds (100 ns units since 1601).
inline uint64_t LocalFileTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    const int64_t seconds = static_cast<int64_t>(now) + local.tm_gmtoff;
    return static_cast<uint64_t>(seconds) * 10000000ULL + 116444736000000000ULL;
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
        ::tzset();
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
        ::tzset();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace csvtest
