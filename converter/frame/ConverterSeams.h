// The steps of the conversion frame that other parts of the converter provide: the
// format converters (CSV, BMP, BIN, message, layout body) and the paper table of the
// first printer family. Each seam that is not yet filled logs
// "<step>: not available in this build" and raises NotAvailableError, which the
// export reports as a failure with last error 6; the paper table seam only logs,
// since initialisation never fails.
//
// Whoever builds one of these steps replaces its body in ConverterSeams.cpp and
// nothing else: the frame around it (copy, checks, file creation, trailers, padding,
// header, last error) is already in place.
#pragma once

#include <string>

class CTq3File;

// CSV: reads the UTF-16 text at `textPath` (the copy, or the source itself when it
// already was UTF-16: `sourceWasUnicode`) and writes the blank header and the body.
// A database that cannot be read sets last error 1 and still writes the body.
void WriteCsvBody(const std::u16string& textPath, bool sourceWasUnicode, CTq3File& file);

// Bitmap: loads `sourcePath` as a 1-bit image (FileError(fileNotFound) when it
// cannot be loaded) and writes the blank header and the bitmap body. Returns 0 with
// last error 4 when memory runs out, else 1.
int WriteBitmapBody(const std::u16string& sourcePath, CTq3File& file);

// Raw data: writes the blank header and the bytes of `sourcePath` as the body.
void WriteBinBody(const std::u16string& sourcePath, CTq3File& file);

// Message file: writes the blank header and the ten messages of `sourcePath`.
void WriteMessageBody(const std::u16string& sourcePath, CTq3File& file);

// Layout: reads the layout through its UTF-16 copy (`copyPath`; `sourcePath` for the
// folder and file time) and writes the blank header and the layout body.
void WriteLayoutBody(const std::u16string& copyPath, const std::u16string& sourcePath, CTq3File& file);

// First family only: empties the paper table and loads the build's model data files.
void LoadPaperTable();

// Puts back whatever process-wide state the steps above keep (paper table, image
// polarity, print area ...) as after loading the library.
void ResetSeamState();

// Writes one line to the converter's log.
void LogConverterLine(const char* text);
