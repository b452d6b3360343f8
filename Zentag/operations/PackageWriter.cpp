// The body size is taken from the header and trusted only once the file is seen to
// hold that many bytes behind the header: a shorter file is refused rather than
// packed into a record that would promise the printer bytes it never gets.
//
// The package is made new (exclusively, never through a link): its caller names a
// file that does not exist yet.
//
// An odd body is followed by one 0 byte, as the converter's packer does: the
// program's own package reader accepts a single pad byte at the end and refuses a
// package whose data end at an odd offset without it.
#include "operations/PackageWriter.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

#include "platform/text/Bytes.h"
#include "platform/files/TempFile.h"
#include "platform/files/UniqueFd.h"
#include "platform/files/WriteAll.h"
#include "common/DebugLog.h"
#include "operations/OperationFrame.h"
#include "common/FileWrapper.h"
#include "operations/RpkReader.h"
#include "common/Tq3HeaderInfo.h"
#include "common/WholeFile.h"
#include "operations/Tq3Reader.h"

namespace {

unsigned LastError() { return static_cast<unsigned>(errno); }

int LogSize(uint64_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

void Dump(const char* name, const std::vector<uint8_t>& bytes)
{
    if (bytes.size() <= INT_MAX) DumpDebugData(name, bytes.data(), static_cast<int>(bytes.size()));
}

// The model name the package carries: the device name after its first space.
std::string ModelNameOf(const std::string& deviceName)
{
    const std::string::size_type space = deviceName.find(' ');
    return space == std::string::npos ? deviceName : deviceName.substr(space + 1);
}

ResultCode WritePackage(const std::string& tq3Path, const std::string& package, const std::string& deviceName)
{
    if (tq3Path.empty() || package.empty() || deviceName.empty()) {
        WriteDebugLog("*ERR - The files' path are empty, or the device name is empty.");
        return kResultInternalError;
    }

    WriteDebugLog("Start to read TQ3 file. %s", tq3Path.c_str());
    CWholeFile tq3;
    {
        CFileWrapper file;
        if (!file.Open(tq3Path, 0, "rb")) {
            WriteDebugLog("*ERR: Failed to open TQ3 file. %x", LastError());
            return kResultFileNotOpened;
        }
        errno = 0;
        const CWholeFile::Status loaded = tq3.Load(file.GetFile());
        if (loaded == CWholeFile::Status::Empty ||
            (loaded == CWholeFile::Status::Loaded && tq3.Size() < kTq3MinimumHeaderBytes)) {
            WriteDebugLog("*ERR: File size is not enough. File = %d", LogSize(tq3.Size()));
            return kResultBadFileHeader;
        }
        switch (loaded) {
        case CWholeFile::Status::Loaded:
        case CWholeFile::Status::Empty:
            break;
        case CWholeFile::Status::TooLarge:
        case CWholeFile::Status::BeyondLimit:
            WriteDebugLog("*ERR: Failed to allocate memory for loading TQ3 file. %x", static_cast<unsigned>(ENOMEM));
            return kResultInternalError;
        case CWholeFile::Status::Changed:
            WriteDebugLog("*ERR: The TQ3 file changed while it was read.");
            return kResultFileNotOpened;
        case CWholeFile::Status::Unreadable:
            WriteDebugLog("*ERR: Failed to read TQ3 file. %x", LastError());
            return kResultFileNotOpened;
        }
    }
    WriteDebugLog("Completed reading TQ3 - %s", tq3Path.c_str());
    if (tq3.Size() <= INT_MAX) DumpDebugData("OriginalTQ3.bin", tq3.Data(), static_cast<int>(tq3.Size()));

    const uint8_t* bytes = tq3.Data();
    const uint64_t size = tq3.Size();
    const uint64_t at = size >= kRpkLeadIn.size() && std::memcmp(bytes, kRpkLeadIn.data(), kRpkLeadIn.size()) == 0
                            ? kRpkLeadIn.size()
                            : 0;
    const uint8_t top = at < size ? bytes[at] : 0;
    const uint8_t headSize = at + 1 < size ? bytes[at + 1] : 0;
    if (top != kTq3HeadMark || (headSize != kTq3HeadSize128 && headSize != kTq3HeadSize64)) {
        WriteDebugLog("*ERR: Failed to compare TQ3 Header. Top is not 0x90 or Size is not expected.(Top=%x, Size=%x)",
                      static_cast<unsigned>(top), static_cast<unsigned>(headSize));
        return kResultBadFileHeader;
    }
    if (size - at < headSize) {
        WriteDebugLog("*ERR: File size is not enough. File = %d", LogSize(size));
        return kResultBadFileHeader;
    }
    const uint8_t* header = bytes + at;
    const uint64_t bodySize = ReadLe32(header + 16);
    if (size - at - headSize < bodySize) {
        WriteDebugLog("*ERR: TQ3 data is shorter than its header says.(Size=%llu, Data=%llu)",
                      static_cast<unsigned long long>(size - at - headSize), static_cast<unsigned long long>(bodySize));
        return kResultBadFileHeader;
    }

    const std::string modelName = ModelNameOf(deviceName);
    WriteDebugLog("Converted DeviceName is %s.", modelName.c_str());

    std::vector<uint8_t> rpk;
    try {
        rpk.reserve(kRpkPreamble.size() + modelName.size() + 2 + kRpkLeadIn.size() + headSize + 4 + bodySize + 1);
        rpk.insert(rpk.end(), kRpkPreamble.begin(), kRpkPreamble.end());
        rpk.insert(rpk.end(), modelName.begin(), modelName.end());
        // The name's terminator, and one more 0 byte when that alone would leave the
        // lead-in at an odd offset.
        rpk.push_back(0);
        if (rpk.size() % 2 != 0) rpk.push_back(0);
        rpk.insert(rpk.end(), kRpkLeadIn.begin(), kRpkLeadIn.end());
        rpk.insert(rpk.end(), header, header + headSize);
        rpk.insert(rpk.end(), header + 16, header + 20);
        rpk.insert(rpk.end(), header + headSize, header + headSize + bodySize);
        if (bodySize % 2 != 0) rpk.push_back(0);
    } catch (const std::bad_alloc&) {
        WriteDebugLog("*ERR: Failed to allocate memory for loading TQ3 file. %x", static_cast<unsigned>(ENOMEM));
        return kResultInternalError;
    }
    WriteDebugLog("Completed buliding RPK data in memory. Size = %d.", LogSize(rpk.size()));
    Dump("ResultRPK.bin", rpk);

    WriteDebugLog("Start to write RPK file. %s", package.c_str());
    // Made new: whatever already has the package's name is never written through.
    platform::UniqueFd out(platform::CreateFileExclusive(package));
    if (!out.Valid()) {
        WriteDebugLog("*ERR: Failed to open a RPK file. %x", LastError());
        return kResultFileNotOpened;
    }
    if (!platform::WriteAll(out.Get(), rpk.data(), rpk.size()) || ::close(out.Release()) != 0) {
        WriteDebugLog("*ERR: Failed to write a RPK file. %x", LastError());
        return kResultFileNotOpened;
    }
    WriteDebugLog("Completed writing data to a RPK file. Size = %d.", LogSize(rpk.size()));
    WriteDebugLog("TQ3_to_RPK  (Manually add header) Succeeded.");
    return kResultSuccess;
}

} // namespace

ResultCode TQ3_to_RPK(const std::string& tq3Path, const std::string& package, const std::string& deviceName)
{
    static const OperationFrameSpec spec =
        StepFrameSpec("Enter - TQ3_to_RPK.  (Manually)", "Exit - TQ3_to_RPK (Manually add header) (lResult = ");
    return RunOperationFrame(FrameObjects{}, spec,
                             [&](OperationScope&) { return WritePackage(tq3Path, package, deviceName); });
}
