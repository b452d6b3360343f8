/*
 * Writes the fixed parts of a transfer package. CCnvRpk calls WritePreamble once and then
 * WriteLeadIn before each record it copies.
 */
#include "writers/RpkFile.h"

#include "profiles/BuildProfile.h"

const uint8_t CRpkFile::kPjlString[kPjlStringSize] = {
    0x1B, '%', '-', '1', '2', '3', '4', '5', 'X', '@', 'P', 'J',  'L',  ' ',  'E', 'N', 'T', 'E', 'R', ' ', 'L',
    'A',  'N', 'G', 'U', 'A', 'G', 'E', '=', 'P', 'C', 'L', 0x0A, 0x1B, 0x0D, '!', '1', '2', '3', '5', '5', 'F',
};

const uint8_t CRpkFile::kLeadIn[kLeadInSize] = {0x1B, 0x69, 0x46, 0x49, 0x1B, 0x69, 0x46, 0x44};

CRpkFile::CRpkFile(const std::u16string& path, unsigned flags) : ConverterFile(path, flags) { SeekToBegin(); }

CRpkFile::~CRpkFile() = default;

void CRpkFile::WritePreamble()
{
    SeekToBegin();
    // The count is two less than the bytes written (41 + n returned against 42 + n + 1 written),
    // so it has the same parity. Example: a 6-character name gives 47, which is odd, so the pad
    // makes the preamble 50 bytes.
    const uint32_t count = WritePjlString() + WriteModelName();
    if (count % 2 != 0) WriteByteValue(0);
}

uint32_t CRpkFile::WritePjlString()
{
    for (uint8_t b : kPjlString) WriteByte(&b);
    return kPjlStringSize - 1;
}

uint32_t CRpkFile::WriteModelName()
{
    const std::string_view name = ActiveProfile().modelName;
    for (char c : name) WriteByteValue(static_cast<uint8_t>(c));
    WriteByteValue(0);
    return static_cast<uint32_t>(name.size());
}

void CRpkFile::WriteLeadIn()
{
    for (uint8_t b : kLeadIn) WriteByte(&b);
}
