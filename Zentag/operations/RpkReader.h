#pragma once
// The transfer package as the program reads it before sending it: the PJL preamble,
// the model name with its 0 byte and zero padding, and template records, each
// opened by the two-command lead-in and carrying its header, the repeated data size
// and the data. The readers talk to nothing but the file: an operation that reads a
// package drops the status cache itself when the reader refuses it.
//
// Every size and offset taken from a package is checked against the bytes that are
// actually there, in 64-bit arithmetic, before it is used: a crafted package gives
// 110, never a read past its end.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ResultTable.h"
#include "operations/PackageRead.h"

class CWholeFile;

// ESC "%-12345X@PJL ENTER LANGUAGE=PCL" LF ESC CR "!12355F".
inline constexpr std::array<uint8_t, 42> kRpkPreamble = {
    0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58, 0x40, 0x50, 0x4A, 0x4C, 0x20,
    0x45, 0x4E, 0x54, 0x45, 0x52, 0x20, 0x4C, 0x41, 0x4E, 0x47, 0x55, 0x41, 0x47, 0x45,
    0x3D, 0x50, 0x43, 0x4C, 0x0A, 0x1B, 0x0D, 0x21, 0x31, 0x32, 0x33, 0x35, 0x35, 0x46,
};

// ESC i F I, ESC i F D: opens every template record.
inline constexpr std::array<uint8_t, 8> kRpkLeadIn = {0x1B, 0x69, 0x46, 0x49, 0x1B, 0x69, 0x46, 0x44};

// A shorter file cannot hold a preamble, a name, a lead-in and one 64-byte header.
inline constexpr uint64_t kRpkMinimumFileSize = 114;

// Reads and checks the package at `path` into *read: the flags start at 0, the
// records are appended, the codes keep the caller's values where no record sets them.
// With `package`, the bytes read stay there: the bytes that were checked are the
// bytes that are sent. 106 wrong extension, 109 not read, 110 malformed, 0 no
// record or no memory.
ResultCode ReadRpkFile(const std::string& path, PackageRead* read, CWholeFile* package = nullptr);

// The record walk over the `size` bytes that follow the first lead-in; fills the
// records, flags and codes of *read, keeping what the caller set where the
// records say nothing.
ResultCode ParseRpkRecords(const uint8_t* data, uint64_t size, PackageRead* read);
