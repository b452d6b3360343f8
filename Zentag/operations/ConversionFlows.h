#pragma once
// The conversions that go through a converter build: a CSV database or a raw data
// file into a transfer package (by way of a template-data file that is stamped with
// the printer's codes in between), and a template-data file into a package. Each
// loads the build for the printer's codes, converts once and unloads it.
#include <string>

#include "common/ResultTable.h"
#include "platform/files/FileTime.h"

// `source` must end in ".csv" (".bin"), without regard to case; the package is
// written to *package, which the caller has chosen, and the temporary template-data
// file is made beside it (the caller's private folder keeps both out of reach). 106 for another extension, 115
// when no whole build is there (or it lacks the export), 206 when a step of the
// conversion fails, -1 on success. The temporary template-data file is always
// deleted and the build unloaded.
ResultCode CSV_to_RPK_By_Conversion_DLL(const std::string& source, std::string* package, char series, char model,
                                        int language);
ResultCode BIN_to_RPK_By_Conversion_DLL(const std::string& source, std::string* package, char series, char model,
                                        int language);

// Packs a template-data file with the build's CnvTq3ToRpk; without a build (or for
// a 64-byte header, which the build's packer cannot read) the package is written by
// TQ3_to_RPK with the device name. Nothing is stamped into the template file.
ResultCode TQ3_to_RPK_By_Conversion_DLL(const std::string& tq3Path, const std::string& package,
                                        const std::string& deviceName, char series, char model);

// Stamps the printer's series and model code, the CSV type word, a fresh checksum
// and body size and the source's last-write time into a template-data file's
// header, and clears bytes 12-13 and 48-63. False (logged) when the file is shorter
// than its header, its header is not one, or it cannot be read or written.
bool UpdateTq3Header(const std::string& tq3Path, char series, char model, platform::FileTime lastWrite);
