// Helpers of the layout body tests: a private folder per test, layouts written as
// text, little-endian words and dwords written out for expected bytes, paper
// records put together from their documented fields, and a fake of the object
// converters that writes marker words the tests can find.
#pragma once

#include "CnvLyfSplFmt.h"
#include "ConverterState.h"
#include "LayoutCounts.h"
#include "ILayoutObjects.h"
#include "LayoutState.h"
#include "LyfFile.h"
#include "MyIniFile.h"
#include "PaperTbl.h"
#include "Tq3File.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable failures for the converter's value types (found by argument lookup).
inline void PrintTo(const LyfRect& r, std::ostream* os)
{
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

inline void PrintTo(const LayoutCounts& c, std::ostream* os)
{
    *os << "{texts " << c.texts << ", barcodes " << c.barcodes << ", 2D " << c.barcodes2d << ", images " << c.images
        << "}";
}

inline void PrintTo(const ObjectGeometry& g, std::ostream* os)
{
    *os << "{x " << g.x << ", width " << g.width << ", height " << g.height << ", y " << g.y << "}";
}

namespace lyfbody {

using Bytes = std::vector<uint8_t>;

inline Bytes Words(std::initializer_list<uint16_t> words)
{
    Bytes out;
    for (uint16_t w : words) {
        out.push_back(static_cast<uint8_t>(w & 0xFF));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

inline Bytes Dword(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Slice(const Bytes& bytes, size_t from, size_t count)
{
    if (from > bytes.size())
        return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), from + count)));
}

inline uint32_t DwordAt(const Bytes& bytes, size_t at)
{
    return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 | uint32_t{bytes.at(at + 2)} << 16 |
           uint32_t{bytes.at(at + 3)} << 24;
}

inline uint16_t WordAt(const Bytes& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// A paper record's interpreted fields; the other bytes are `tag` plus their offset.
struct Paper {
    uint16_t id = 0;
    uint16_t offset = 0;
    uint16_t width = 0;
    uint16_t top = 0;
    uint16_t bottom = 0;
    uint8_t tag = 0;
};

// 126 bytes: offset at 5, width at 7, id at 20, top margin at 114, bottom margin at
// 121 (words, low byte first).
inline Bytes PaperRecord(const Paper& p)
{
    Bytes r(126);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(p.tag + i);
    auto put = [&](size_t at, uint16_t v) {
        r[at] = static_cast<uint8_t>(v & 0xFF);
        r[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(5, p.offset);
    put(7, p.width);
    put(20, p.id);
    put(114, p.top);
    put(121, p.bottom);
    return r;
}

// Puts papers into the process-wide paper table, as a model data file would.
inline void LoadPapers(std::initializer_list<Paper> papers)
{
    Bytes records;
    for (const Paper& p : papers) {
        records.push_back(0x5A);
        const Bytes r = PaperRecord(p);
        records.insert(records.end(), r.begin(), r.end());
    }
    CPaperTbl::ClearTable();
    CPaperTbl::AddRecords(records, papers.size());
}

// The object converters as marker words: a head writes 0xA1nn (texts), 0xA2nn
// (barcodes), 0xA3nn (2D barcodes) and the index; an image head the word 0xA400.
// The records write 0xB1nn/0xB2nn/0xB3nn and the index, then the padding asked for.
// The images section writes, per image link, two 0 words, the raster position into
// the link and two bytes CC CC.
class FakeObjects : public ILayoutObjects {
public:
    void WriteTextHead(CLyfFile&, CTq3File& file, int32_t index) override { Mark(file, 0xA100, index); }
    void WriteBarcodeHead(CLyfFile&, CTq3File& file, int32_t index) override { Mark(file, 0xA200, index); }
    void Write2dBarcodeHead(CLyfFile&, CTq3File& file, int32_t index) override { Mark(file, 0xA300, index); }
    void WriteImageHead(CTq3File& file) override { file.WriteWordValue(0xA400); }

    void WriteTextRecords(CLyfFile&, CTq3File& file, int32_t index, uint64_t sectionStart) override
    {
        sectionStarts.push_back(sectionStart);
        Mark(file, 0xB100, index);
        if (static_cast<size_t>(index) < textPadding.size())
            Pad(file, textPadding[static_cast<size_t>(index)]);
    }
    void WriteBarcodeRecords(CLyfFile&, CTq3File& file, int32_t index) override { Mark(file, 0xB200, index); }
    void Write2dBarcodeRecords(CLyfFile&, CTq3File& file, int32_t index) override { Mark(file, 0xB300, index); }

    bool HasNumField(const std::u16string& text) override
    {
        numTexts.push_back(text);
        return text.find(u"{{Num,") != std::u16string::npos;
    }

    void WriteImagesSection(CLyfFile&, CTq3File& file) override
    {
        ++imageSections;
        for (const uint32_t link : CLayoutState::ImageLinks()) {
            file.WriteWordValue(0);
            file.WriteWordValue(0);
            const uint64_t raster = file.GetPosition();
            file.Seek(link, ConverterFile::begin);
            file.WriteDwordValue(static_cast<uint32_t>(raster));
            file.Seek(static_cast<int64_t>(raster), ConverterFile::begin);
            const uint8_t bytes[2] = {0xCC, 0xCC};
            file.Write(bytes, 2);
        }
    }

    std::vector<uint32_t> textPadding;    // extra record bytes per text index
    std::vector<uint64_t> sectionStarts;  // what the text records were told
    std::vector<std::u16string> numTexts; // what HasNumField was asked
    int imageSections = 0;

private:
    static void Mark(CTq3File& file, uint16_t tag, int32_t index)
    {
        file.WriteWordValue(tag);
        file.WriteWordValue(static_cast<uint16_t>(index));
    }
    static void Pad(CTq3File& file, uint32_t count)
    {
        const std::vector<uint8_t> bytes(count, 0xEE);
        if (count > 0)
            file.Write(bytes.data(), count);
    }
};

// A fresh converter state, layouts written into a private folder, and a template
// file to write into.
class LayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        ConverterState::Instance().Reset();
        ASSERT_FALSE(dir_.Empty());
    }
    void TearDown() override
    {
        ConverterState::Instance().Reset();
        platform::ForgetProfileCache();
    }

    std::string File(const std::string& name) const { return dir_.Path() + "/" + name; }
    std::u16string WideFile(const std::string& name) const { return platform::Utf8ToUtf16(File(name)); }

    // Writes `text` as the layout `name` and opens a reader on it.
    CLyfFile Open(const std::string& text, const std::string& name = "label.lyf")
    {
        WriteText(File(name), text);
        platform::ForgetProfileCache();
        return CLyfFile(WideFile(name), WideFile(name));
    }

    // A new template file in the folder, positioned after a written header.
    std::unique_ptr<CTq3File> CreateOutput(const std::string& name = "out.tq3")
    {
        auto file = std::make_unique<CTq3File>(WideFile(name), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        file->WriteHeader();
        return file;
    }

    // Closes `file` and reads it back whole.
    Bytes Finish(std::unique_ptr<CTq3File>& file, const std::string& name = "out.tq3")
    {
        file->Close();
        file.reset();
        return ReadBytes(File(name));
    }

private:
    platform::TempDir dir_{platform::CreateUniqueFolder(platform::GetTempFolder(), "lyfbody-")};
};

} // namespace lyfbody
