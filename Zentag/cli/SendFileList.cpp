#include "cli/SendFileList.h"

#include "common/DebugLog.h"
#include "common/FileUtils.h"
#include "common/FileWrapper.h"
#include "common/ProgramFolder.h"
#include "common/StringUtils.h"

namespace {

bool IsCsvExtension(const std::string& path)
{
    std::string ext = GetFileExtension(path);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext == ".csv";
}

void Append(std::vector<std::string>* list, const std::vector<std::string>& items)
{
    list->insert(list->end(), items.begin(), items.end());
}

} // namespace

ResultCode BuildSendFileList(const std::string& value, std::vector<std::string>* list)
{
    list->clear();
    if (value.find(',') != std::string::npos) {
        Append(list, SplitFileList(value));
    } else {
        // The name is checked as typed; the program folder put in front of it may be
        // of any length.
        if (value.size() > kMaxPathLength) return kResultPathTooLong;
        const std::string path = MakeProgramRelativePath(value);
        if (!IsCsvExtension(path)) {
            WriteDebugLog("*ERR - Failed to verify the csv extension (%s). %x", path.c_str(), 106u);
            return kResultExtensionNotSupported;
        }
        if (!FileExists(path)) return kResultFileNotFound;
        CFileWrapper file;
        if (!file.Open(path, 0, "rb")) {
            WriteDebugLog("*ERR - Failed to open the file.");
            return kResultFileNotOpened;
        }
        for (const std::string& line : ReadTextLines(path)) Append(list, SplitFileList(line));
    }
    for (const std::string& entry : *list) {
        WriteDebugLogLong(("File:" + entry).c_str());
        if (entry.size() > kMaxPathLength) return kResultPathTooLong;
    }
    return kResultSuccess;
}
