#include "cli/SendFileList.h"

#include "common/DebugLog.h"
#include "common/CommandLogLines.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "common/StringUtils.h"
#include "common/UserFilePath.h"

namespace {

bool IsCsvExtension(const std::string& path)
{
    std::string ext = GetFileExtension(path);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext == ".csv";
}

// A bare name is looked for as the user typed it would be; where it was looked for
// is kept for the line that says a file is missing.
std::string Resolve(const std::string& typed, TriedPaths* tried)
{
    UserFilePath found = ResolveUserFile(typed);
    if (tried != nullptr && found.tried.size() > 1) (*tried)[found.path] = std::move(found.tried);
    return found.path;
}

// The items as typed are checked for their length; then each names its file.
ResultCode AppendItems(std::vector<std::string>* list, const std::vector<std::string>& items, TriedPaths* tried)
{
    for (const std::string& item : items) {
        WriteDebugLogLong(("File:" + item).c_str());
        if (item.size() > kMaxPathLength) return kResultPathTooLong;
        // An empty item names no file, not the program folder.
        list->push_back(item.empty() ? item : Resolve(item, tried));
    }
    return kResultSuccess;
}

} // namespace

ResultCode BuildSendFileList(const std::string& value, std::vector<std::string>* list, TriedPaths* tried)
{
    list->clear();
    if (value.find(',') != std::string::npos) return AppendItems(list, SplitFileList(value), tried);

    // The name is checked as typed; the folder put in front of it may be of any
    // length.
    if (value.size() > kMaxPathLength) return kResultPathTooLong;
    const std::string path = Resolve(value, tried);
    if (!IsCsvExtension(path)) {
        return RefuseExtension("csv", path);
    }
    if (!FileExists(path)) return kResultFileNotFound;
    CFileWrapper file;
    if (!file.Open(path, 0, "rb")) {
        WriteDebugLog("*ERR - Failed to open the file.");
        return kResultFileNotOpened;
    }
    for (const std::string& line : ReadTextLines(path)) {
        if (const ResultCode r = AppendItems(list, SplitFileList(line), tried); r != kResultSuccess) return r;
    }
    return kResultSuccess;
}

std::string SendFileListPath(const std::string& value)
{
    if (value.find(',') != std::string::npos) return {};
    return ResolveUserFile(value).path;
}
