#pragma once
// CMakeUniFile: the UTF-16 copy of a text source that the readers of one
// conversion read. A source that already starts with a UTF-16 byte-order mark is
// read in place. Otherwise the source's bytes, read as UTF-8 or in the system's
// ANSI code page (platform::EightBitTextToWide), are written after the mark FF FE
// into "<name>.tmp" (the source's file
// name and ".tmp") inside a new folder of its own in the temporary folder, made
// exclusively, so no other run or user can take or plant the name. The copy and its
// folder are removed when the object ends.
//
// A source that cannot be read or holds 2 bytes or fewer gives no copy and an empty
// path. A copy that cannot be made raises FileError for the copy's path.
#include "platform/files/TempFile.h"

#include <string>
#include <string_view>

class CMakeUniFile {
public:
    // What a copy of the source would be made from, told without making it, for a
    // reader that reads the source itself: nothing (no copy: a source that cannot
    // be read or holds 2 bytes or fewer), a UTF-16 source, or 8-bit text. The
    // messages of the copy's whole-file read are shown as the copy would show them
    // (a file that cannot be opened or is empty, one too large to hold); the source
    // is not read, so a read error is left to the reader.
    enum class Source { None, Unicode, EightBit };
    static Source Probe(std::u16string_view sourcePath);

    explicit CMakeUniFile(std::u16string_view sourcePath);
    virtual ~CMakeUniFile();
    CMakeUniFile(const CMakeUniFile&) = delete;
    CMakeUniFile& operator=(const CMakeUniFile&) = delete;

    // True when the source itself begins with FF FE or FE FF (no copy was made).
    bool IsUnicodeSource() const { return isUnicodeSource_; }
    // The file the readers read: the source, the copy, or empty.
    const std::u16string& GetPath() const { return path_; }
    // True exactly when the copy file was created.
    bool IsCopyMade() const { return copyMade_; }

private:
    void MakeUnicodeCopy(std::u16string_view sourcePath);

    bool isUnicodeSource_ = false;
    bool copyMade_ = false;
    std::u16string path_;
    platform::TempDir folder_; // holds the copy; removed with it
};
