#pragma once
// The template-data file as the program reads it before sending it or packing it:
// only its first header matters, in the 64- or 128-byte form. The reader talks to
// nothing but the file; an operation drops the status cache when it refuses. Only the first 128 bytes of the file are read: nothing behind them is
// looked at, so a large template file costs no memory here.
#include <cstdint>
#include <string>

#include "common/ResultTable.h"
#include "operations/PackageRead.h"

// A shorter file cannot hold the 64 bytes that both header forms share.
inline constexpr uint64_t kTq3MinimumHeaderBytes = 64;
// What the reader takes from the start of the file: the longer header form, which
// is also what the parsed record keeps of a 64-byte header and its sequel.
inline constexpr uint64_t kTq3HeaderReadBytes = 128;

// Reads the first header of the template file at `path`: appends its record and
// sets series, model and, for a restart record, the flags and the country; the
// rest of *read keeps what the caller set. 110 malformed or unreadable, 0 no record.
ResultCode ReadTq3FileHeader(const std::string& path, PackageRead* read);
