// The unzip stand-in on any archive: it is refused, or every member lands inside
// the folder given, within the bounds asked for.
#include "FuzzSupport.h"

#include "unzip32/ZipExtractor.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr uint64_t kMaxBytes = 1 << 20;

// What lies under `folder`, in bytes of regular files; links are not followed.
uint64_t BytesUnder(const std::filesystem::path& folder)
{
    uint64_t total = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && !it->is_symlink(error)) total += it->file_size(error);
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzzsupport::Folder() + "/out";
    std::error_code error;
    std::filesystem::remove_all(folder, error);

    unzip::ExtractRequest request;
    request.zipPath = fuzzsupport::WriteFile("archive.zip", data, size);
    request.folder = folder;
    request.maxMembers = 64;
    request.maxTotalBytes = kMaxBytes;
    unzip::Extract(request);

    // Nothing beside the archive and the folder appeared in the private folder.
    for (const auto& entry : std::filesystem::directory_iterator(fuzzsupport::Folder(), error)) {
        const std::string name = entry.path().filename();
        if (name != "archive.zip" && name != "out") fuzzsupport::Fail("an archive wrote outside its folder");
    }
    if (BytesUnder(folder) > kMaxBytes) fuzzsupport::Fail("an archive wrote more than its bound");
    std::filesystem::remove_all(folder, error);
    return 0;
}
