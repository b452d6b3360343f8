#pragma once
// In-process tests of the font operations on the transfer tests' fakes and fixture
// (TransferFixture.h): the same wire, port, HTTPS client, fake clock and
// test root, with the status fake answering the two font queries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "FontBytes.h"
#include "TransferFixture.h"
#include "connections/UserFontEntry.h"

// One 40-byte record of the printer's font list: index, a zero byte, the name
// (32 bytes, zero-ended), the checksum and the size, both little-endian.
inline UserFontEntry FontEntry(uint8_t index, const std::string& name, uint16_t checksum = 0, uint32_t size = 0)
{
    UserFontEntry e;
    e.bytes[0] = index;
    for (size_t i = 0; i < name.size() && i < UserFontEntry::kNameSize; ++i)
        e.bytes[2 + i] = static_cast<uint8_t>(name[i]);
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

class FontsTest : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        fonts.listResult = -1;
        fonts.supportResult = -1;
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

    FakeStatus fonts{&wire, &clock};
};
