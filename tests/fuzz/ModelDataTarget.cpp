// The model data file of a build: any file in the driver folder loads as the
// converter starts (or leaves the paper table empty), and a layout on the papers it
// names converts or is refused.
#include "ConverterFuzzSupport.h"

#include <algorithm>
#include <string>

namespace {

// The paper of the file's first record: after the command, its count byte and the
// record's lead byte, at 20 in the record; 1 where the file holds no such record.
unsigned FirstPaper(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    const uint8_t* at = std::search(data, end, cnvtest::kModelDataCommand.begin(), cnvtest::kModelDataCommand.end());
    if (end - at < 4 + 1 + 1 + 22) return 1;
    return static_cast<unsigned>(at[26] | (at[27] << 8));
}

std::string LayoutOn(unsigned paper)
{
    return "[Template]\nPrinterID=4537\nPaperID=" + std::to_string(paper) +
           "\nUnit=203\nSize=576,0\nTitle=M\nTextNum=1\n[Text1]\nRect=10,10,300,60\nText=a\nFont=Sans,10,0,0\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::PrepareConverter(false);
    fuzzsupport::WriteFile(fuzzsupport::kModelDataFile, data, size);
    fuzzsupport::StartConverter();
    // The first record's paper, where a record would hold it, and one no file names.
    for (const unsigned paper : {FirstPaper(data, size), 1u, 65535u}) {
        const std::string layout = LayoutOn(paper);
        fuzzsupport::Convert(CnvLyfToTq3, "label.lyf", reinterpret_cast<const uint8_t*>(layout.data()), layout.size());
    }
    return 0;
}
