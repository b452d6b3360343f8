// CCnvVmt: the message template body. The constructor does the conversion: the
// blank header, the word 10, then for each message 1..10 its selected word, its
// print record and its display record (16-bit little-endian words throughout):
//
//   print record:   byte length 2*c, then c printer character codes (c <= 64),
//                   zero words up to 64
//   display record: byte length 2*d, then d display codes (d <= 15; a character's
//                   second code counts when it is not 0x20), zero words up to 15
//
// so every message takes 164 bytes and the body 1642. A missing section or key
// gives selected 0 and empty records. File errors pass to the export.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CTq3File;
class CVmtFile;

class CCnvVmt {
public:
    static constexpr int kPrintCodes = 64;
    static constexpr int kDisplayWords = 15;

    CCnvVmt(CVmtFile& vmt, CTq3File& file);
    virtual ~CCnvVmt();
    CCnvVmt(const CCnvVmt&) = delete;
    CCnvVmt& operator=(const CCnvVmt&) = delete;

    // One record of the current message, written at the file's position.
    void WritePrintMsg(const CVmtFile& vmt, CTq3File& file) const;
    void WriteDispMsg(const CVmtFile& vmt, CTq3File& file) const;

    // Texts of the current message's section.
    std::u16string GetPrintMsg(const CVmtFile& vmt) const { return GetMessageText(vmt, u"PrintMsg"); }
    std::u16string GetDispMsg(const CVmtFile& vmt) const { return GetMessageText(vmt, u"DispMsg"); }
    std::u16string GetMessageText(const CVmtFile& vmt, std::u16string_view key) const;
};
