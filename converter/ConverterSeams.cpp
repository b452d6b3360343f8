/*
 * Thin functions that route the frame's format-specific steps to the converter classes. The bin,
 * message and layout-image steps do their work while constructing an object that is then
 * discarded. ResetSeamState clears the static state of the bitmap, paper-table and layout modules.
 * LogConverterLine writes one line to standard error.
 */
#include "ConverterSeams.h"

#include "CnvBin.h"
#include "CnvBmp.h"
#include "CnvCsv.h"
#include "CnvLyf.h"
#include "CnvVmt.h"
#include "ConverterError.h"
#include "Dib.h"
#include "LayoutState.h"
#include "ModelDataFile.h"
#include "PaperTbl.h"
#include "Tq3File.h"
#include "VmtFile.h"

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
    std::fprintf(stderr, "%s\n", text);
}
