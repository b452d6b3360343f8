/*
 * Writes the layout's Title as at most 15 display-code words. Each UTF-16 unit gives one word, or
 * two when its second code is not 0x0020. A character whose second word would be the 16th keeps
 * only its first.
 */
#include "layout/CnvLyfDTxt.h"

#include "text/CnvChar.h"
#include "layout/reader/LyfFile.h"
#include "writers/Tq3File.h"

CCnvLyfDTxt::CCnvLyfDTxt(const CLyfFile& layout, CTq3File& file)
{
    const std::u16string title = layout.GetTemplateString(u"Title");
    const CCnvChar chars;
    int words = 0;
    for (const char16_t unit : title) {
        if (words >= kMaxWords) break;
        CCnvChar::DisplayCodePair pair;
        chars.DisplayCode(unit, pair);
        file.WriteWordValue(pair.first);
        ++words;
        if (words < kMaxWords && pair.second != 0x0020) {
            file.WriteWordValue(pair.second);
            ++words;
        }
    }
}
