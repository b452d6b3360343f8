// Helpers of the paper table and layout reader tests: a private folder per test,
// files written byte for byte, an environment variable set for one scope, paper
// records, model data files and 1-bit BMPs put together from their documented
// layout, and a fixture that opens a layout written as text.
#pragma once

#include "LyfFile.h"
#include "MyIniFile.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace lyftest {

using Bytes = std::vector<uint8_t>;

class ScratchFolder {
public:
    ScratchFolder() : dir_(platform::CreateUniqueFolder(platform::GetTempFolder(), "lyfread-"))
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

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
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

// The fields of a paper record that the converter reads.
struct Paper {
    uint16_t id = 0;
    uint16_t offset = 0;
    uint16_t width = 0;
    uint16_t top = 0;
    uint16_t bottom = 0;
    uint8_t tag = 0;   // seeds the bytes nobody interprets, so records tell apart
};

inline void PutWord(Bytes& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// 126 bytes: offset at 5, width at 7, id at 20, top margin at 114, bottom margin at
// 121, every other byte tag + its position.
inline Bytes PaperRecord(const Paper& p)
{
    Bytes r(126);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(p.tag + i);
    PutWord(r, 5, p.offset);
    PutWord(r, 7, p.width);
    PutWord(r, 20, p.id);
    PutWord(r, 114, p.top);
    PutWord(r, 121, p.bottom);
    return r;
}

// One record as a model data file holds it: a leading byte, then the paper record.
inline Bytes FileRecord(const Paper& p)
{
    return Concat({Bytes{0xA5}, PaperRecord(p)});
}

inline Bytes FileRecords(const std::vector<Paper>& papers)
{
    Bytes out;
    for (const Paper& p : papers) {
        const Bytes r = FileRecord(p);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

inline const Bytes kCommand = {0x1B, 0x69, 0x55, 0x77};

// The command, the count byte and the records, after an optional marker.
inline Bytes ModelFile(const std::vector<Paper>& papers, const std::string& marker = "")
{
    return Concat({Bytes(marker.begin(), marker.end()), kCommand,
                   Bytes{static_cast<uint8_t>(papers.size())}, FileRecords(papers)});
}

inline std::vector<Paper> Papers(std::initializer_list<uint16_t> ids, uint8_t tag = 0)
{
    std::vector<Paper> out;
    for (uint16_t id : ids)
        out.push_back(Paper{id, static_cast<uint16_t>(id + 1), static_cast<uint16_t>(id + 2),
                            static_cast<uint16_t>(id + 3), static_cast<uint16_t>(id + 4), tag});
    return out;
}

// A 1-bit BMP of width x height pixels, all of colour 0: the 14-byte file header,
// the 40-byte info header, a palette of black and white, rows of
// (width + 31) / 32 * 4 bytes.
inline Bytes MonoBmp(uint32_t width, uint32_t height)
{
    const uint32_t stride = (width + 31) / 32 * 4;
    const uint32_t bits = stride * height;
    const uint32_t offset = 14 + 40 + 8;
    const uint32_t size = offset + bits;
    auto dword = [](uint32_t v) {
        return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                     static_cast<uint8_t>(v >> 24)};
    };
    return Concat({{'B', 'M'}, dword(size), dword(0), dword(offset),
                   dword(40), dword(width), dword(height), {1, 0, 1, 0}, dword(0), dword(bits),
                   dword(2835), dword(2835), dword(2), dword(0),
                   {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, Bytes(bits, 0)});
}

// A layout written as plain text; the reader is opened on it as on its UTF-16 copy.
class LayoutFixture : public testing::Test {
protected:
    void TearDown() override
    {
        CMyIniFile::ResetPaths();
        platform::ForgetProfileCache();
    }
    // Writes `text` as a new layout file and opens a reader on it.
    CLyfFile Open(const std::string& text, const std::string& name = "")
    {
        const std::string file = name.empty() ? "layout" + std::to_string(++count_) + ".lyf" : name;
        WriteText(dir.File(file), text);
        platform::ForgetProfileCache();
        return CLyfFile(dir.WideFile(file), dir.WideFile(file));
    }

    ScratchFolder dir;

private:
    int count_ = 0;
};

} // namespace lyftest
