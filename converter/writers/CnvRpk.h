// CCnvRpk: packs a template-data file into a transfer package. The constructor does
// the whole packing; failures raise FileError (or MemoryError).
//
// The template data must hold one or more whole records (a 128-byte header and the
// body its size field announces). A source that is missing, empty or unreadable, or
// that ends inside a record, is refused before the package is created: a package
// that promises the printer bytes it never sends is worse than none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CCnvRpk {
public:
    CCnvRpk(const std::u16string& tq3Path, const std::u16string& rpkPath);
    virtual ~CCnvRpk();

    // The number of whole records in `data`; raises FileError(endOfFile) when the
    // data is empty or ends inside a record.
    static size_t CountRecords(const uint8_t* data, uint64_t size);

private:
    void ConvertTq3ToRpk(const std::u16string& tq3Path, const std::u16string& rpkPath);
};
