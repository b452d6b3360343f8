#pragma once
// CMyIniFile: the typed profile reader under the layout and message readers. Both
// paths are process state (core/ConverterState.h): the profile path (the file read)
// and the source path (whose folder resolves relative names). A reader made with the empty constructor
// reads what the last constructor with paths set. The profile is read when its path
// is set: every later lookup answers from that reading.
#include <cstdint>
#include <string>
#include <string_view>

class CMyIniFile {
public:
    CMyIniFile() = default;
    CMyIniFile(std::u16string_view profilePath, std::u16string_view sourcePath);
    virtual ~CMyIniFile() = default;

    // Buffer 260: true when fewer than 258 characters were copied.
    bool ReadString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                    std::u16string& value) const;
    // Default empty; buffer 1024 for the keys "Text" and "Data" (exact case), else
    // 1000: true when fewer than buffer - 2 characters were copied and the value is
    // not empty. The (possibly cut) value is handed out either way.
    bool GetString(std::u16string_view section, std::u16string_view key, std::u16string& value) const;
    // Default "0": true when ReadString succeeds and the value scans as "%d"; the
    // integer is left alone otherwise.
    bool GetInt(std::u16string_view section, std::u16string_view key, int32_t& value) const;
    // As GetInt with "%x".
    bool GetHex(std::u16string_view section, std::u16string_view key, int32_t& value) const;
    // Default "9999,9999,9999,9999": true when the value scans as "%d,%d,%d,%d";
    // the numbers scanned before a mismatch are stored all the same.
    bool GetRect(std::u16string_view section, std::u16string_view key, int32_t rect[4]) const;
    // Default "9999,9999": as GetRect with "%d,%d", the first number going to
    // `second` and the second to `first`.
    bool GetPair(std::u16string_view section, std::u16string_view key, int32_t& first, int32_t& second) const;
    // The source path's folder with its trailing separator; empty without one.
    std::u16string GetFileFolder() const;

    static const std::u16string& ProfilePath();
    static const std::u16string& SourcePath();

    // Buffer sizes of the getters.
    static constexpr uint32_t kShortBuffer = 260;
    static constexpr uint32_t kStringBuffer = 1000;
    static constexpr uint32_t kTextBuffer = 1024;
};
