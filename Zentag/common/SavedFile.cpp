#include "common/SavedFile.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/FileWrapper.h"
#include "common/WholeFile.h"
#include "platform/FileCreationMask.h"
#include "platform/StaleTemp.h"
#include "platform/TempFile.h"
#include "platform/WriteAll.h"

namespace {

constexpr const char* kCopyPrefix = ".zentag-copy-";
constexpr const char* kCopySuffix = ".part";

std::mutex g_overrideMutex;
bool g_hasOverride = false;
std::string g_override;

// The source goes through the whole-file reader: a copy that came up short, or of a
// file that changed while it was read, is no copy of it.
bool CopyContent(FILE* from, int to)
{
    CWholeFile source;
    const CWholeFile::Status status = source.Stream(from);
    if (status == CWholeFile::Status::Empty) return true;
    if (status != CWholeFile::Status::Loaded) return false;
    for (uint64_t done = 0; done < source.Size();) {
        const uint8_t* bytes = nullptr;
        const uint32_t piece = source.Piece(done, CWholeFile::kStreamPiece, &bytes);
        if (piece == 0 || !platform::WriteAll(to, bytes, piece)) return false;
        done += piece;
    }
    return source.Intact();
}

std::string CurrentFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) break;
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    std::string folder(buffer.data());
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

void SetWorkingFolderForTesting(const std::string* folder)
{
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_hasOverride = folder != nullptr;
    g_override = folder != nullptr ? *folder : std::string();
}

std::string GetWorkingFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (g_hasOverride) return g_override;
    }
    return CurrentFolder();
}

bool SaveFileForUser(const std::string& source, const std::string& name, std::string* savedPath, bool* copied)
{
    if (copied != nullptr) *copied = true;
    const std::string folder = GetWorkingFolder();
    if (folder.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    const std::string target = folder + name;

    // Copying a file onto itself would empty it: find out first whether the two
    // names are one file.
    struct stat src {};
    struct stat dst {};
    if (stat(source.c_str(), &src) == 0 && stat(target.c_str(), &dst) == 0 && src.st_dev == dst.st_dev &&
        src.st_ino == dst.st_ino) {
        if (copied != nullptr) *copied = false;
        if (savedPath != nullptr) *savedPath = target;
        return true;
    }

    CFileWrapper in;
    if (!in.Open(source, 0, "rb")) return false;
    // What a killed save left here goes first.
    platform::RemoveStaleWriterFiles(folder, kCopyPrefix, kCopySuffix);
    int out = -1;
    platform::TempFile temp(platform::CreateUniqueFile(folder, kCopyPrefix, kCopySuffix, &out));
    if (temp.Empty()) return false;
    platform::LockWriterFile(out);
    bool ok = CopyContent(in.GetFile(), out);
    // The temporary file was made for its owner only; the saved file is the user's.
    ok = fchmod(out, platform::ModeOfNewFile(0666)) == 0 && ok;
    // The close is checked: a write may fail only there.
    ok = close(out) == 0 && ok;
    if (!ok || rename(temp.Path().c_str(), target.c_str()) != 0) return false;
    temp.Release();
    if (savedPath != nullptr) *savedPath = target;
    return true;
}
