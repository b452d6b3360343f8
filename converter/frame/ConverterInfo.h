// The converter's answers that need no file: QueryInfo and the key labels of
// GetKeyInfo. The extern "C" layer (Exports.cpp) forwards to these.
#pragma once

#include <cstdint>

// QueryInfo(type, argument): the answer of the table; type 6 also fixes the
// language mode and the system code page for the conversions that follow.
int32_t QueryInfoAnswer(int32_t type, int32_t argument);

// GetKeyInfo: stores the highest key index for `kind` in *maxIndex (when given) and,
// when `label` is given, the index's label ("-" for 0 and for refused indexes, else
// its decimal number) with its NUL; `label` must hold 4 characters.
int32_t KeyInfo(uint32_t index, int32_t kind, char* label, uint32_t* maxIndex);

// GetKeyInfoW: always decides as KeyInfo with a label buffer; copies the label into
// `label` (4 characters) when given.
int32_t KeyInfoW(uint32_t index, int32_t kind, char16_t* label, uint32_t* maxIndex);
