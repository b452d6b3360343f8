/*
 * Splits paths into folder, base name and extension, treating both separators alike, and wraps
 * small file-system tasks: existence checks, reading lines through OpenRegularFileStream, listing
 * files by extension, deleting a folder tree and making a temporary file.
 */
#include "common/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "common/FileWrapper.h"
#include "common/StringUtils.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFile.h"

namespace {

// Where the file name starts: after the last separator of either kind.
size_t NameStart(const std::string& path)
{
    size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? 0 : sep + 1;
}

std::string FileName(const std::string& path) { return path.substr(NameStart(path)); }

} // namespace

std::string GetFileFolder(const std::string& path) { return path.substr(0, NameStart(path)); }

std::string GetFileBaseName(const std::string& path)
{
    std::string name = FileName(path);
    // Only the name is searched, so "a.b/c" has no extension and "x.tar.gz" splits into "x.tar"
    // and ".gz".
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetFileExtension(const std::string& path)
{
    std::string name = FileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool HasFileExtension(const std::string& path, const char* wanted)
{
    return EqualsNoCase(GetFileExtension(path), wanted);
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool RegularFileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> ReadTextLines(const std::string& path)
{
    std::vector<std::string> lines;
    FILE* f = OpenRegularFileStream(path, "r");
    if (f == nullptr) return lines;
    std::string line;
    // pending marks characters read since the last newline, so a final line without line end is
    // kept while a trailing newline adds no empty line.
    bool pending = false;
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (c == '\n') {
            // Only a CR directly before the LF is dropped; a lone CR elsewhere stays in the line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
            pending = false;
        } else {
            line += static_cast<char>(c);
            pending = true;
        }
    }
    if (pending) lines.push_back(std::move(line));
    fclose(f);
    return lines;
}

std::vector<std::string> FindFilesByExtension(const std::string& folder, const std::string& ext)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        size_t dot = name.rfind('.');
        // Here the extension is taken without its dot, unlike GetFileExtension, so it matches ext
        // given as "csv"; a name with no dot matches only an empty ext.
        std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        if (!EqualsNoCase(extension, ext)) continue;
        struct stat st {};
        // stat follows links: a link to a file is listed, one to a folder is not, and an entry
        // stat cannot read is skipped.
        if (stat(platform::JoinPath(folder, name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Case-insensitive order comes first; names equal without case fall back to byte order, so
        // "A.csv" comes before "a.csv" and the order is total.
        int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

bool DeleteFolderTree(const std::string& path)
{
    const std::string folder = platform::StripTrailingSeparators(path);
    if (folder.empty()) return false;
    struct stat st {};
    // Only a real folder is listed and deleted; a link to one is not followed.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return platform::RemoveTree(folder);
}

std::string GetTempFilePath() { return platform::CreateUniqueFile(platform::GetTempFolder(), "beb", ".tmp"); }
