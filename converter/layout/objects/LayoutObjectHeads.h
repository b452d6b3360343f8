// The head of each object in a layout's objects section: its block record
// (CCnvLyfBF) followed by its line/font record (CCnvLyfLF). Indices are 0-based
// within the object's kind.
#pragma once

#include <cstdint>

class CLyfFile;
class CTq3File;

void WriteTextObjectHead(CLyfFile& layout, CTq3File& file, int32_t index);
void WriteBarcodeObjectHead(CLyfFile& layout, CTq3File& file, int32_t index);
void Write2dBarcodeObjectHead(CLyfFile& layout, CTq3File& file, int32_t index);
void WriteImageObjectHead(CTq3File& file);
