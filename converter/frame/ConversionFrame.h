// The conversions behind the exports, in their wide form. Each returns 1 or 0 and
// keeps the reason in the process-wide last error; none lets an exception escape.
//
// The conversions into a template-data file share one frame: last error cleared,
// UTF-16 copy of the source (layout; raw data and CSV read the source as its copy
// would read), input checks (layout, message),
// the template file created, the format's body and trailer, an odd length padded,
// the header completed, everything closed, the result taken from the last error.
#pragma once

#include <cstdint>
#include <string>

int32_t ConvertBinToTq3(const std::u16string& source, const std::u16string& destination);
int32_t ConvertBmpToTq3(const std::u16string& source, const std::u16string& destination);
int32_t ConvertCsvToTq3(const std::u16string& source, const std::u16string& destination);
int32_t ConvertLyfToTq3(const std::u16string& source, const std::u16string& destination);
int32_t ConvertVmtToTq3(const std::u16string& source, const std::u16string& destination);
int32_t ConvertTq3ToVmt(const std::u16string& source, const std::u16string& destination);
int32_t ConvertLyfToRpk(const std::u16string& source, const std::u16string& package);
int32_t ConvertTq3ToRpk(const std::u16string& source, const std::u16string& package);

// InitializeW: language mode back to Latin, fonts enumerated afresh, the first
// family's paper table reloaded. Always 1.
int32_t InitializeConverter();

// Trailers the frame writes after the format's body.
// CSV: title of the source as a counted UTF-16 string, then one 0 byte when the
// length is odd or a 0 word when it is a multiple of 256.
void WriteCsvTrailer(const std::u16string& source, class CTq3File& file);
// Layout: title, DatabaseFile of the copy (counted strings) and the source layout
// itself (length, 12 zero bytes, bytes). False when the source cannot be read in
// full; the third part is then not written.
bool WriteLayoutTrailer(const std::u16string& source, const std::u16string& copyPath, class CTq3File& file);
