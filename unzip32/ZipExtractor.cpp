/*
 * Extracts every member of a zip archive, read through libzip, into a destination folder, working
 * through open folder descriptors rather than path strings. Extract opens the archive, and
 * CheckArchive then walks every entry once. It parses the entry's name, classifies its Unix type
 * and applies the count, depth, size, encryption and method bounds before anything is written.
 * Only then is the destination opened, and each member, in archive order, is made as a folder or
 * written as a file beneath it; the first failing member ends the run with its answer. Folders are
 * made 0700 and files 0600.
 */
#include "unzip32/ZipExtractor.h"

#include <zip.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files/UniqueFd.h"
#include "platform/files/WriteAll.h"
#include "unzip32/MemberPath.h"

namespace unzip {
namespace {

using platform::UniqueFd;

// CopyMember reads each member through a buffer of this size.
constexpr size_t kChunk = 64 * 1024;

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct MemberCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using MemberFile = std::unique_ptr<zip_file_t, MemberCloser>;

// One entry that passed CheckArchive: its index, its parsed path and, for a file, the uncompressed
// size that CopyMember holds the read bytes to.
struct Member {
    zip_uint64_t index = 0;
    MemberPath path;
    uint64_t size = 0;
};

// The archive's Unix type bits, when it recorded them: links, devices and pipes are
// never made, a folder type marks a folder member even without its trailing '/'.
enum class Kind { File, Folder, Refused, Unreadable };

Kind KindOf(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return Kind::Unreadable;
    // Attributes from other systems carry no Unix type, so the member counts as a file and its
    // name alone decides file or folder.
    if (system != ZIP_OPSYS_UNIX) return Kind::File;
    // The Unix mode sits in the upper 16 bits, e.g. 0x41ED0000 gives 040755, whose type bits are
    // S_IFDIR, a folder.
    const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
    if (type == 0 || type == S_IFREG) return Kind::File;
    if (type == S_IFDIR) return Kind::Folder;
    return Kind::Refused;
}

UnzipAnswer CheckArchive(zip_t* archive, const ExtractRequest& request, std::vector<Member>* members)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) return kUnzipBadArchive;
    // The count is checked before any entry is read.
    if (static_cast<uint64_t>(count) > request.maxMembers) return kUnzipTooLarge;

    uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, i, 0, &stat) != 0) return kUnzipBadArchive;
        const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD;
        // Without a name, a size and a method the later checks cannot run, so such an entry counts
        // as damaged.
        if ((stat.valid & needed) != needed || stat.name == nullptr) return kUnzipBadArchive;

        Member member;
        member.index = i;
        if (!ParseMemberName(stat.name, &member.path)) return kUnzipUnsafeMember;
        const Kind kind = KindOf(archive, i);
        if (kind == Kind::Unreadable) return kUnzipBadArchive;
        if (kind == Kind::Refused) return kUnzipUnsafeMember;
        // A folder by type but not by name moves its name to the end of the folders, e.g. "a/b"
        // becomes folders {a, b} and no name.
        if (kind == Kind::Folder && !member.path.isFolder) {
            member.path.folders.push_back(std::move(member.path.name));
            member.path.name.clear();
            member.path.isFolder = true;
        }
        // Depth counts folder components: with a bound of 8, "1/2/3/4/5/6/7/8/f" passes and one
        // more folder level is refused.
        if (member.path.folders.size() > request.maxFolderDepth) return kUnzipTooLarge;
        if (member.path.isFolder) {
            members->push_back(std::move(member));
            continue;
        }

        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
            return kUnzipEncrypted;
        // A method this libzip cannot decompress is refused before any byte is written.
        if (zip_compression_method_supported(stat.comp_method, 0) == 0) return kUnzipBadArchive;
        // Comparing with the room left, not with a sum, keeps total from overflowing; e.g. with a
        // 256 MiB bound and 200 MiB counted, a 60 MiB member is refused.
        if (stat.size > request.maxTotalBytes - total) return kUnzipTooLarge;
        total += stat.size;
        member.size = stat.size;
        members->push_back(std::move(member));
    }
    return kUnzipOk;
}

// Compares a NUL-terminated name with a string, ignoring ASCII case; both must end together, so
// "ab" and "abc" differ.
bool SameNameWithoutCase(const char* a, const std::string& b)
{
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return a[i] == '\0' && i == b.size();
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// The archive was made on a file system that names a file without regard to (ASCII)
// letter case: a member whose name differs from one already in `parent` only in
// case is that file, and keeps the first name's spelling. `name` becomes the
// spelling found there.
void TakeSpellingInFolder(int parent, std::string& name)
{
    struct stat st;
    // An exact match needs no listing; only a missing name is looked for by case.
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return;
    const int listed = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    // Once fdopendir succeeds, the DIR owns the descriptor and closedir releases it, so only the
    // failure path closes listed by hand.
    std::unique_ptr<DIR, FolderCloser> folder(::fdopendir(listed));
    if (!folder) {
        ::close(listed);
        return;
    }
    // The first matching entry in listing order wins; with none, the name keeps its spelling.
    while (const dirent* entry = ::readdir(folder.get())) {
        if (SameNameWithoutCase(entry->d_name, name)) {
            name = entry->d_name;
            return;
        }
    }
}

// Opens (making it when missing) the folder `name` inside `parent`, never through a
// link.
UnzipAnswer OpenSubfolder(int parent, std::string name, UniqueFd* out)
{
    TakeSpellingInFolder(parent, name);
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return kUnzipWriteFailed;
        // EEXIST is accepted, since the name can appear between the look and mkdirat.
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return kUnzipWriteFailed;
    } else if (S_ISLNK(st.st_mode)) {
        return kUnzipUnsafeMember;
    } else if (!S_ISDIR(st.st_mode)) {
        return kUnzipWriteFailed;
    }
    // O_NOFOLLOW makes the open fail should a link take the folder's place after the look.
    UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) return kUnzipWriteFailed;
    *out = std::move(fd);
    return kUnzipOk;
}

UnzipAnswer OpenFolders(int root, const std::vector<std::string>& folders, UniqueFd* out)
{
    // The root is duplicated so that replacing or dropping current never closes the caller's
    // descriptor; with no folders the copy itself is the answer.
    UniqueFd current(::dup(root));
    if (!current.Valid()) return kUnzipWriteFailed;
    for (const std::string& name : folders) {
        UniqueFd next;
        const UnzipAnswer answer = OpenSubfolder(current.Get(), name, &next);
        if (answer != kUnzipOk) return answer;
        current = std::move(next);
    }
    *out = std::move(current);
    return kUnzipOk;
}

// Copies the member's bytes, never more than its stated size, into `out`.
UnzipAnswer CopyMember(zip_t* archive, const Member& member, int out)
{
    MemberFile in(zip_fopen_index(archive, member.index, 0));
    if (!in) return kUnzipBadArchive;
    std::vector<char> buffer(kChunk);
    uint64_t copied = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
        if (got < 0) return kUnzipBadArchive;
        if (got == 0) break;
        // The size check comes before the write, so no byte past the stated size reaches the file.
        if (static_cast<uint64_t>(got) > member.size - copied) return kUnzipBadArchive;
        copied += static_cast<uint64_t>(got);
        if (!platform::WriteAll(out, buffer.data(), static_cast<size_t>(got))) return kUnzipWriteFailed;
    }
    if (copied != member.size) return kUnzipBadArchive;
    // Closing is where the checksum of the last bytes is compared.
    if (zip_fclose(in.release()) != 0) return kUnzipBadArchive;
    return kUnzipOk;
}

UnzipAnswer WriteMember(zip_t* archive, const Member& member, const ExtractRequest& request, int root)
{
    static const std::vector<std::string> kNoFolders;
    UniqueFd parent;
    // Without keepFolders every file lands directly in the destination.
    UnzipAnswer answer = OpenFolders(root, request.keepFolders ? member.path.folders : kNoFolders, &parent);
    if (answer != kUnzipOk) return answer;

    std::string spelling = member.path.name;
    TakeSpellingInFolder(parent.Get(), spelling);
    const char* name = spelling.c_str();
    struct stat st;
    if (::fstatat(parent.Get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) return kUnzipWriteFailed;
        if (!request.overwriteAll) {
            std::string asked = spelling;
            // The callback gets a copy of the name, so any change it makes does not alter the file
            // written. A declined or unasked replacement keeps the old file and still counts as
            // success.
            if (request.replace == nullptr || request.replace(asked.data()) == 0) return kUnzipOk;
        }
        // A link is replaced as a link: its target is never opened.
        if (::unlinkat(parent.Get(), name, 0) != 0) return kUnzipWriteFailed;
    } else if (errno != ENOENT) {
        return kUnzipWriteFailed;
    }

    // O_EXCL with O_NOFOLLOW makes the create fail rather than open anything that appeared at the
    // name since the unlink.
    UniqueFd out(::openat(parent.Get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.Valid()) return kUnzipWriteFailed;
    answer = CopyMember(archive, member, out.Get());
    if (answer == kUnzipOk && ::close(out.Release()) != 0) answer = kUnzipWriteFailed;
    // A failed copy or close removes the partly written file.
    if (answer != kUnzipOk) ::unlinkat(parent.Get(), name, 0);
    return answer;
}

UnzipAnswer OpenDestination(std::string folder, UniqueFd* out)
{
    // A trailing '/' would make the look below and the open follow a link.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // mkdir makes only the last component; a destination that already exists is used as it is.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return kUnzipWriteFailed;
    struct stat st;
    if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return kUnzipUnsafeMember;
    // O_NOFOLLOW still holds should a link take the folder's place after the look.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) return kUnzipWriteFailed;
    *out = std::move(fd);
    return kUnzipOk;
}

Archive OpenArchive(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return nullptr;
    struct stat st;
    // Only a regular file is handed to libzip; any other path is answered as a bad archive.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    int error = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks of the archive when it is opened.
    Archive archive(zip_fdopen(fd.Get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (archive) fd.Release(); // the archive owns it now
    return archive;
}

} // namespace

UnzipAnswer Extract(const ExtractRequest& request)
{
    if (request.zipPath.empty() || request.folder.empty()) return kUnzipBadRequest;

    Archive archive = OpenArchive(request.zipPath);
    if (!archive) return kUnzipBadArchive;

    std::vector<Member> members;
    // Every member is checked before the destination is made, so a refused archive creates no
    // folder.
    UnzipAnswer answer = CheckArchive(archive.get(), request, &members);
    if (answer != kUnzipOk) return answer;

    UniqueFd root;
    answer = OpenDestination(request.folder, &root);
    if (answer != kUnzipOk) return answer;

    for (const Member& member : members) {
        if (member.path.isFolder) {
            // The descriptor opened for a folder member is dropped at once; only making the
            // folders matters.
            if (!request.keepFolders) continue;
            UniqueFd folder;
            answer = OpenFolders(root.Get(), member.path.folders, &folder);
        } else {
            answer = WriteMember(archive.get(), member, request, root.Get());
        }
        if (answer != kUnzipOk) return answer;
    }
    return kUnzipOk;
}

} // namespace unzip
