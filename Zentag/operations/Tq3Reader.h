#pragma once
// The template-data file as the program reads it before sending it or packing it:
// only its first header matters, in the 64- or 128-byte form. The reader itself is
// the member CPrinterOperations::ReadTq3FileHeader (it drops the status cache when
// it fails). Only the first 128 bytes of the file are read: nothing behind them is
// looked at, so a large template file costs no memory here.
#include <cstdint>

// A shorter file cannot hold the 64 bytes that both header forms share.
inline constexpr uint64_t kTq3MinimumHeaderBytes = 64;
// What the reader takes from the start of the file: the longer header form, which
// is also what the parsed record keeps of a 64-byte header and its sequel.
inline constexpr uint64_t kTq3HeaderReadBytes = 128;
