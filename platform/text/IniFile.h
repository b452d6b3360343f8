#pragma once
// The profile (INI) reader that stands in for GetPrivateProfileStringW.
//
// File: UTF-16LE with a byte-order mark FF FE (FE FF: UTF-16BE), else 8-bit text:
// UTF-8 or the system's ANSI code page, as EightBitTextToWide (CodePage.h) tells. Lines end with CR LF, LF or CR. "[name]" opens a section;
// "key=value" lines belong to the section above them; other lines are ignored, as
// are lines whose first non-blank character is ';'. Names compare without case
// (the letters of ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic); the first
// section of a name wins, and within it the first key. Names and values are trimmed of blanks
// and tabs; a value enclosed in one pair of matching quotes (" or ') loses them.
//
// The result follows the Windows rules: the value (or, for a missing file, section
// or key, the default with its trailing blanks removed) is copied into the buffer,
// cut to size - 1 units and terminated; the return value is the number of units
// copied, without the terminator (so size - 1 when the value was cut). A size of 0
// copies nothing and returns 0. A null section or key (the enumerating forms) is
// not supported: the buffer receives the empty string and the result is 0.
//
// A parsed file is kept until its size, modification time or identity changes, so
// reading many keys of one file parses it once; its sections are indexed by name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

uint32_t GetPrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                                  char16_t* buffer, uint32_t size, const char16_t* fileName);

// GetPrivateProfileStringW for a single key of a file that is read for it alone:
// an 8-bit file (a bitmap, a raw-data file, a large database) is scanned for the
// section's lines without being decoded or kept. The answer is the same.
uint32_t GetOneProfileStringW(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                              char16_t* buffer, uint32_t size, const char16_t* fileName);

// The one-key reader fed the bytes of a file by whoever reads them anyway (a
// converter copying a large file), so that they are not read a second time.
class OneProfileStringScan {
public:
    OneProfileStringScan(std::u16string_view section, std::u16string_view key);
    ~OneProfileStringScan();
    OneProfileStringScan(const OneProfileStringScan&) = delete;
    OneProfileStringScan& operator=(const OneProfileStringScan&) = delete;

    // The file's next bytes, from its first.
    void Feed(const uint8_t* bytes, size_t count);
    // After its last bytes: GetOneProfileStringW's answer for a file of just these
    // bytes, as a buffer large enough would receive it. False when the bytes alone
    // cannot tell (a UTF-16 file, names that cannot be searched for, or a value of
    // characters beyond ASCII whose code page depends on all of the text): then
    // GetOneProfileStringW on the file answers.
    bool Answer(std::u16string_view defaultValue, std::u16string& value);

    struct State;

private:
    std::unique_ptr<State> state_;
};

struct ParsedProfile;

// A profile file as it was read once: lookups answer from that reading without
// looking at the file again (one conversion reads many keys of a file it does not
// change). A file that cannot be read answers every lookup with its default.
class ProfileSnapshot {
public:
    ProfileSnapshot() = default;
    explicit ProfileSnapshot(const std::u16string& fileName);

    // GetPrivateProfileStringW's answer for a buffer of `size` units (at least 1):
    // the units it would copy go to `value`; returns their count.
    uint32_t Get(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue, uint32_t size,
                 std::u16string& value) const;

private:
    std::shared_ptr<const ParsedProfile> profile_;
};

// Drops the cached file (tests that rewrite a file within one clock tick).
void ForgetProfileCache();

} // namespace platform
