/*
 * Gives a second-family paper's values in dots. It picks one of two columns by resolution and the
 * printable width by PaperID. Margins and the zero offset come from the column whatever the id.
 */
#include "layout/reader/SecondFamilyPaper.h"

namespace {

struct Column {
    int32_t narrowWidth;  // PaperID 9 or 61
    int32_t paper11Width; // PaperID 11
    int32_t otherWidth;
    int32_t topMargin;
    int32_t bottomMargin;
};

constexpr Column k200Dpi{1600, 1111, 1632, 20, 47};
constexpr Column k300Dpi{2400, 1668, 2464, 30, 70};

} // namespace

SecondFamilyPaperValues SecondFamilyPaperFor(int32_t paperId, int32_t resolution)
{
    // Any resolution other than 300 uses the 200 dpi column.
    const Column& column = resolution == 300 ? k300Dpi : k200Dpi;
    SecondFamilyPaperValues values;
    values.topMargin = column.topMargin;
    values.bottomMargin = column.bottomMargin;
    values.offset = 0;
    if (paperId == 9 || paperId == 61)
        values.printWidth = column.narrowWidth;
    else if (paperId == 11)
        values.printWidth = column.paper11Width;
    else
        values.printWidth = column.otherWidth;
    return values;
}
