#pragma once
// CCnvBin: the raw-data template. The constructor does the conversion: the blank
// header, then the source file's bytes unchanged as the body. A source that cannot
// be read leaves only the blank header (the file utilities show why), which the
// export then reports as an empty body.
#include <string>

class CTq3File;

class CCnvBin {
public:
    CCnvBin(const std::u16string& sourcePath, CTq3File& file);
    virtual ~CCnvBin();
    CCnvBin(const CCnvBin&) = delete;
    CCnvBin& operator=(const CCnvBin&) = delete;
};
