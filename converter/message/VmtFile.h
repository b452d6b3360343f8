// CVmtFile: the message (VMT) file reader. A message file is a profile file with a
// "Message" section (PrinterID) and ten sections "MsgData1".."MsgData10", each with
// Selected, PrintMsg and DispMsg. It is read in place (ANSI or UTF-16 alike): the
// file is both the profile path and the source path of CMyIniFile.
//
// The message getters read the section of the current message index with the rules
// of the layout reader's object getters: an absent integer reads 0, one that does
// not begin with a number -1; an absent text reads empty. They live here rather
// than in CLyfFile, whose object kinds are the layout's own.
#pragma once

#include "core/MyIniFile.h"

#include <cstdint>
#include <string>
#include <string_view>

class CVmtFile : public CMyIniFile {
public:
    static constexpr int32_t kMessageCount = 10;

    // Opens no file; the path becomes the process-wide profile and source path.
    explicit CVmtFile(std::u16string_view sourcePath);
    ~CVmtFile() override;

    // PrinterID of "Message"; empty when absent.
    std::u16string GetPrinterId() const;
    // A text key of "Message"; empty when absent.
    std::u16string GetMessageString(std::u16string_view key) const;

    // The current 1-based message index; 0 until set.
    void SetMessageIndex(int32_t index) { index_ = index; }
    int32_t GetMessageIndex() const { return index_; }

    // Keys of the current message's section: 0 absent, -1 not a number.
    int32_t GetObjectInt(std::u16string_view key) const;
    // Empty when absent.
    std::u16string GetObjectString(std::u16string_view key) const;

    // "MsgData" + index.
    static std::u16string SectionName(int32_t index);

private:
    int32_t index_ = 0;
};
