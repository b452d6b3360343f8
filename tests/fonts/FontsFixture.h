#pragma once
// In-process tests of the font operations on the transfer tests' fakes and fixture
// (tests/operations-transfer): the same wire, port, HTTPS client, fake clock and
// test root, with a status object that also answers the two font queries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "TransferFixture.h"
#include "connections/UserFontEntry.h"

// One 40-byte record of the printer's font list: index, a zero byte, the name
// (32 bytes, zero-ended), the checksum and the size, both little-endian.
inline UserFontEntry FontEntry(uint8_t index, const std::string& name, uint16_t checksum = 0, uint32_t size = 0)
{
    UserFontEntry e;
    e.bytes[0] = index;
    for (size_t i = 0; i < name.size() && i < UserFontEntry::kNameSize; ++i) e.bytes[2 + i] = static_cast<uint8_t>(name[i]);
    e.bytes[34] = static_cast<uint8_t>(checksum & 0xFF);
    e.bytes[35] = static_cast<uint8_t>(checksum >> 8);
    for (int i = 0; i < 4; ++i) e.bytes[36 + i] = static_cast<uint8_t>(size >> (8 * i));
    return e;
}

inline std::vector<UserFontEntry> FontsAt(std::initializer_list<uint8_t> indexes)
{
    std::vector<UserFontEntry> list;
    for (uint8_t i : indexes) list.push_back(FontEntry(i, "F" + std::to_string(i)));
    return list;
}

// The cached status object of the transfer tests, answering the font queries too.
class FontStatus : public CachedStatus {
public:
    FontStatus(Wire& wire, platform::FakeClock* clock) : CachedStatus(wire, clock), wire_(wire) {}

    // Successive font lists, in the printer's order; the last one stays.
    std::deque<std::vector<UserFontEntry>> lists{{}};
    int32_t listResult = -1;
    // Byte 7 of the font-support block, and that query's result.
    uint8_t supportByte = 0x01;
    int32_t supportResult = -1;

    int32_t QueryFontList(std::vector<UserFontEntry>* fonts) override
    {
        wire_.Add("status.QueryFontList");
        fonts->clear();
        if (listResult != -1) return listResult;
        *fonts = lists.front();
        if (lists.size() > 1) lists.pop_front();
        return -1;
    }
    int32_t QueryFontSupportStatus(uint8_t* block) override
    {
        wire_.Add("status.QueryFontSupportStatus");
        if (supportResult != -1) return supportResult;
        StatusBlock b = PrinterStatusBlock();
        b.bytes[7] = supportByte;
        std::memcpy(block, b.data(), StatusBlock::kSize);
        return -1;
    }

private:
    Wire& wire_;
};

class FontsTest : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        ops.SetPortInstances(&dataPort, &firmwarePort, &fonts, &vireon, &console);
    }

    // The printer's 5-byte answer to an upload or a removal.
    void Reply(uint8_t outcome) { firmwarePort.readChunks.push_back({0x46, 0x66, 0x00, 0x00, outcome}); }

    // What is left in the temporary folder (the test root's TMPDIR).
    std::vector<std::string> TempEntries()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Root().TempDir()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    FontStatus fonts{wire, &clock};
};

// The bytes of a font file as the printer takes it, from its documented layout.
inline std::string FontFileBytes(uint8_t index, const std::string& name15, uint16_t checksum,
                                 const std::string& data)
{
    std::string s("\x1B\x69\x46\x66\x00\x00", 6);
    s += static_cast<char>(index);
    std::string name = name15.substr(0, 15);
    name.resize(15, '\0');
    s += name;
    s += std::string(17, '\0');
    s += static_cast<char>(checksum & 0xFF);
    s += static_cast<char>(checksum >> 8);
    s += U32(static_cast<uint32_t>(data.size()));
    return s + data;
}

// A small TrueType file: the offset table (version 1.0, one table), one table
// record ('name', checksum, offset 28, length 6) and the table's 6 bytes. Its
// bytes sum to 0x01DF. The program never reads the tables; the file stands for
// what a user would send.
inline std::string TinyFont()
{
    return std::string("\x00\x01\x00\x00"  // sfnt version 1.0
                       "\x00\x01"          // one table
                       "\x00\x10\x00\x00\x00\x00"  // search range 16, entry selector 0, range shift 0
                       "name"
                       "\x00\x00\x00\x05"  // table checksum
                       "\x00\x00\x00\x1C"  // offset 28
                       "\x00\x00\x00\x06"  // length 6
                       "\x00\x00\x00\x01\x00\x04",  // format 0, one record, strings at 4
                       34);
}
inline constexpr uint16_t kTinyFontSum = 0x01DF;
