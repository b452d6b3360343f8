/*
 * Routes the writing of each layout object's head and records to the text, image and head writers.
 * Barcode and 2D barcode records are not written in this build: they log a line and throw
 * NotAvailableError. The second-family paper comes from SecondFamilyPaperOf.
 */
#include "LayoutObjects.h"

#include "CnvLyfImg.h"
#include "CnvLyfText.h"
#include "ConverterError.h"
#include "ConverterSeams.h"
#include "LayoutObjectHeads.h"
#include "SecondFamilyPaper.h"

#include <string>

namespace {

// Logs the step's name through LogConverterLine before throwing, so the line reaches standard
// error whatever the caller does with the error.
[[noreturn]] void NotAvailable(const char* step)
{
    LogConverterLine((std::string(step) + ": not available in this build").c_str());
    throw NotAvailableError(step);
}

} // namespace

void CLayoutObjects::WriteTextHead(CLyfFile& layout, CTq3File& file, int32_t index)
{
    WriteTextObjectHead(layout, file, index);
}

void CLayoutObjects::WriteBarcodeHead(CLyfFile& layout, CTq3File& file, int32_t index)
{
    WriteBarcodeObjectHead(layout, file, index);
}

void CLayoutObjects::Write2dBarcodeHead(CLyfFile& layout, CTq3File& file, int32_t index)
{
    Write2dBarcodeObjectHead(layout, file, index);
}

void CLayoutObjects::WriteImageHead(CTq3File& file)
{
    WriteImageObjectHead(file);
}

void CLayoutObjects::WriteTextRecords(CLyfFile& layout, CTq3File& file, int32_t index, uint64_t sectionStart)
{
    CCnvLyfText::WriteText(layout, file, index, sectionStart);
}

bool CLayoutObjects::HasNumField(const std::u16string& text)
{
    return CCnvLyfText::ParseNumFields(text).HasField();
}

void CLayoutObjects::WriteBarcodeRecords(CLyfFile& /*layout*/, CTq3File& /*file*/, int32_t /*index*/)
{
    NotAvailable("Layout barcode records");
}

void CLayoutObjects::Write2dBarcodeRecords(CLyfFile& /*layout*/, CTq3File& /*file*/, int32_t /*index*/)
{
    NotAvailable("Layout 2D barcode records");
}

// The image section is written by the CCnvLyfImg constructor; the object is not used afterwards.
void CLayoutObjects::WriteImagesSection(CLyfFile& layout, CTq3File& file)
{
    const CCnvLyfImg images(layout, file);
}

LayoutPaper SecondFamilyLayoutPaper(const CLyfFile& layout)
{
    return SecondFamilyPaperOf(layout);
}
