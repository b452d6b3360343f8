#pragma once
// The byte formats of the printer's user fonts that the program writes: the font
// file built from a TrueType or OpenType file (a 45-byte head, then the font's bytes
// unchanged), the rule for the names stored with a font, the removal command, and
// the order in which the font list is shown.
//
// The font's own tables are never read: the printer receives the file as it is, so
// only its length and its byte sum matter here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "connections/UserFontEntry.h"
#include "operations/DataBuffer.h"

namespace FontFile {

// ESC i F f 0x00 0x00, index, name (15), zeros (17), checksum (2), size (4).
inline constexpr size_t kHeadSize = 45;
inline constexpr size_t kNameFieldSize = 15;
inline constexpr int kMaxIndex = 255;
// The most fonts a printer can hold: one per index.
inline constexpr size_t kMaxFonts = 256;

// True when every byte lies from 0x20 to 0x7F and is none of " * / : < > ? \ |.
// The empty name passes.
bool IsValidName(const std::string& name);

// The head of a font file: the name's first 15 bytes, the rest of its field zero.
std::array<uint8_t, kHeadSize> BuildHead(uint8_t index, const std::string& name, uint16_t checksum, uint32_t dataSize);

// The smallest index that no font of the list uses. False when the list holds
// kMaxFonts entries or more (the printer is full).
bool FirstFreeIndex(const std::vector<UserFontEntry>& fonts, uint8_t* index);

} // namespace FontFile

// Appends the removal command: ESC i F f 0x03 0x00 0x00 for "*" (every user font),
// else ESC i F f 0x02 0x00 and the index byte of the decimal text (leading zeros
// allowed; the empty text reads as 0, as the index check reads it). False (nothing
// appended) for a text that is neither "*" nor decimal digits worth at most 255.
bool GenerateRemoveFontCommand(CDataBuffer* buffer, const std::string& index);

// True when the first entry's index byte is the smaller one.
bool CompareFontIndex(const UserFontEntry& a, const UserFontEntry& b);
