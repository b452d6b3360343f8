/*
 * Fills each seam of the conversion frame by forwarding to the code that does the work. The CSV,
 * bitmap and layout seams hand their paths and the open file straight on. The BIN and message
 * seams build a converter object whose constructor writes the body. The paper table seam loads the
 * model data files, and the reset seam clears the image polarity, the paper table and the layout
 * state.
 */
#include "frame/ConverterSeams.h"

#include "bitmap/CnvBin.h"
#include "bitmap/CnvBmp.h"
#include "csv/CnvCsv.h"
#include "layout/CnvLyf.h"
#include "message/CnvVmt.h"
#include "core/ConverterError.h"
#include "bitmap/Dib.h"
#include "layout/LayoutState.h"
#include "layout/ModelDataFile.h"
#include "layout/PaperTbl.h"
#include "writers/Tq3File.h"
#include "message/VmtFile.h"

#include <cstdio>
#include <string>

void WriteCsvBody(const std::u16string& textPath, bool sourceWasUnicode, CTq3File& file)
{
    ConvertCsvDatabase(textPath, sourceWasUnicode, file);
}

int WriteBitmapBody(const std::u16string& sourcePath, CTq3File& file)
{
    return WriteBitmapTemplate(sourcePath, file);
}

void WriteBinBody(const std::u16string& sourcePath, CTq3File& file)
{
    // The object is built only so its constructor writes the body; it is dropped at once.
    const CCnvBin bin(sourcePath, file);
}

void WriteMessageBody(const std::u16string& sourcePath, CTq3File& file)
{
    CVmtFile vmt(sourcePath);
    const CCnvVmt cnv(vmt, file);
}

void WriteLayoutBody(const std::u16string& copyPath, const std::u16string& sourcePath, CTq3File& file)
{
    WriteLayoutTemplate(copyPath, sourcePath, file);
}

void LoadPaperTable()
{
    LoadModelDataFiles();
}

void ResetSeamState()
{
    CDib::ResetPolarity();
    CPaperTbl::ResetTable();
    CLayoutState::Reset();
}

void LogConverterLine(const char* text)
{
    // Each call writes one line to standard error.
    std::fprintf(stderr, "%s\n", text);
}
