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
#include "platform/process/Diagnostic.h"
#include "platform/files/FileCreationMask.h"
#include "platform/files/StaleTemp.h"
#include "platform/files/TempFile.h"
#include "platform/files/WriteAll.h"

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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Says why `target` could not be saved; always false.
bool Refuse(const std::string& target, int error)
{
    struct stat st {};
    struct stat folder {};
    // A sticky folder lets only an entry's owner replace it.
    if ((error == EPERM || error == EACCES) && lstat(target.c_str(), &st) == 0 && st.st_uid != geteuid() &&
        stat(target.substr(0, target.rfind('/') + 1).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0) {
        platform::ReportCause("cannot save " + target,
                              "another user's file holds that name in a folder that lets "
                              "only its owner replace it");
    } else {
        platform::ReportCause("cannot save " + target, platform::SystemErrorText(error));
    }
    return false;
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
    if (folder.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        platform::ReportCause("cannot save " + name,
                              folder.empty() ? "the working directory cannot be found" : "not a file name");
        return false;
    }
    const std::string target = folder + name;

    // Copying a file onto itself would empty it: find out first whether the two
    // names are one file.
    struct stat src {};
    struct stat dst {};
    if (stat(source.c_str(), &src) == 0 && stat(target.c_str(), &dst) == 0 && SameFile(src, dst)) {
        if (copied != nullptr) *copied = false;
        if (savedPath != nullptr) *savedPath = target;
        return true;
    }

    CFileWrapper in;
    if (!in.Open(source, 0, "rb")) return Refuse(target, errno);
    // What a killed save left here goes first.
    platform::RemoveStaleWriterFiles(folder, kCopyPrefix, kCopySuffix);
    int out = -1;
    platform::TempFile temp(platform::CreateUniqueFile(folder, kCopyPrefix, kCopySuffix, &out));
    if (temp.Empty()) return Refuse(target, errno);
    platform::LockWriterFile(out);
    errno = 0;
    bool ok = CopyContent(in.GetFile(), out);
    // The temporary file was made for its owner only; the saved file is the user's.
    ok = fchmod(out, platform::ModeOfNewFile(0666)) == 0 && ok;
    struct stat written {};
    ok = fstat(out, &written) == 0 && ok;
    int error = errno;
    // The close is checked: a write may fail only there.
    if (close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) return Refuse(target, error != 0 ? error : EIO);
    // The copy is renamed by its name: in a folder that others may write, that name
    // must still be the file just written, not one put in its place.
    struct stat named {};
    if (lstat(temp.Path().c_str(), &named) != 0 || !SameFile(named, written)) {
        temp.Release(); // whatever is there now is not this run's to remove
        platform::ReportCause("cannot save " + target, "the copy being written was replaced by another file");
        return false;
    }
    if (rename(temp.Path().c_str(), target.c_str()) != 0) return Refuse(target, errno);
    temp.Release();
    if (savedPath != nullptr) *savedPath = target;
    return true;
}
