#pragma once
// CCnvBin: the raw-data template. The constructor does the conversion: the blank
// header, then the source file's bytes unchanged as the body, copied a piece at a
// time. A source that cannot be read whole leaves only the blank header (the file
// utilities' messages say why), which the export then reports as an empty body.
//
// The header's database name comes from the source read as a profile: the bytes
// are handed to the one-key reader as they are copied, so that a large file is not
// read again for it.
#include "platform/text/IniFile.h"

#include <string>

class CTq3File;

class CCnvBin {
public:
    CCnvBin(const std::u16string& sourcePath, CTq3File& file);
    virtual ~CCnvBin();
    CCnvBin(const CCnvBin&) = delete;
    CCnvBin& operator=(const CCnvBin&) = delete;

    // The value of DatabaseFile in the Template section of the source read as a
    // profile, as the header would read it; false when the bytes copied cannot tell
    // (then the header reads the source for it).
    bool DatabaseName(std::u16string& name);

private:
    bool CopyBody(const std::u16string& sourcePath, uint32_t length, CTq3File& file);

    platform::OneProfileStringScan database_{u"Template", u"DatabaseFile"};
    bool copied_ = false; // every byte of the source went through database_
};
