// CRpkFile: a transfer package (RPK) being written. The package starts with a PJL
// preamble, the build's model name and a pad byte that puts the first template at
// an even offset; each template follows as lead-in, header, size and body.
#pragma once

#include "core/ConverterFile.h"

#include <cstdint>
#include <string>

class CRpkFile : public ConverterFile {
public:
    static constexpr uint32_t kPjlStringSize = 42;
    static constexpr uint32_t kLeadInSize = 8;
    static const uint8_t kPjlString[kPjlStringSize];
    static const uint8_t kLeadIn[kLeadInSize];

    // Opens `path` (FileError on failure) and seeks to 0.
    CRpkFile(const std::u16string& path, unsigned flags);
    ~CRpkFile() override;

    // Preamble, model name with its NUL, and the pad byte when their count is odd.
    void WritePreamble();
    // The 42 preamble bytes; returns 41, their count less one.
    uint32_t WritePjlString();
    // The model name and its NUL; returns the name's length.
    uint32_t WriteModelName();
    // ESC i F I, ESC i F D.
    void WriteLeadIn();
};
