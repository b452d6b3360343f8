#include "common/UserFilePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/ProgramFolder.h"
#include "common/SavedFile.h"
#include "platform/process/Diagnostic.h"
#include "platform/files/FileState.h"
#include "platform/files/UniqueFd.h"

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Why the file cannot be read; empty when it can.
std::string WhyUnusable(const std::string& path)
{
    // Non-blocking, so that a FIFO under the name cannot stop the run here.
    const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) return platform::SystemErrorText(errno);
    platform::FileState state;
    if (!platform::ReadFileState(fd.Get(), &state)) return platform::SystemErrorText(errno);
    if (state.directory) return platform::SystemErrorText(EISDIR);
    if (!state.regular) return "not a regular file";
    // Readable, yet nothing to send: the result line alone says it cannot be opened.
    if (state.size == 0) return "the file is empty";
    return {};
}

} // namespace

UserFilePath ResolveUserFile(const std::string& typed)
{
    if (typed.empty() || typed.find_first_of("\\/") != std::string::npos) {
        return UserFilePath{typed.empty() ? GetProgramFolderString() : typed, {}};
    }
    UserFilePath result;
    const std::string working = GetWorkingFolder();
    if (!working.empty()) {
        result.tried.push_back(working + typed);
        if (Exists(result.tried.back())) {
            result.path = result.tried.back();
            return result;
        }
    }
    const std::string program = GetProgramFolderString();
    // Without a program folder the name stays relative: the working directory's.
    result.path = program.empty() ? typed : program + typed;
    // Run from the program folder, the two places are one.
    if (result.tried.empty() || (!program.empty() && result.tried.back() != result.path))
        result.tried.push_back(result.path);
    return result;
}

bool ReportUnusableFile(const std::string& path, const std::vector<std::string>& tried)
{
    if (path.empty()) return false;
    const std::string reason = WhyUnusable(path);
    if (reason.empty()) return false;
    std::string names;
    const std::vector<std::string>& all = tried.empty() ? std::vector<std::string>{path} : tried;
    for (size_t i = 0; i < all.size(); ++i) names += (i == 0 ? "" : " or ") + all[i];
    const bool missing = !Exists(path);
    platform::ReportCause((missing ? "cannot find " : "cannot open ") + names, reason);
    return true;
}
