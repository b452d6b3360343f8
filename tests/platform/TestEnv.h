#pragma once
// Helpers of the platform-core tests: a scratch folder, environment variables set
// for one test and put back after it, whole-file reads and writes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testenv {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    // A null value unsets the variable.
    void Set(const std::string& name, const char* value)
    {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pcore-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A test's own system image: ZENTAG_SYSTEM points at a fresh scratch folder, and
// the machine's own printers stay out (no CUPS server; the kernel roots "sys" and
// "dev" of the folder, empty unless the test lays them out).
class SystemImageFixture {
public:
    SystemImageFixture()
    {
        env.Set("ZENTAG_SYSTEM", folder.Path().c_str());
        env.Set("CUPS_SERVER", (folder / "cups-none.sock").c_str());
        env.Set("ZENTAG_SYSFS", (folder / "sys").c_str());
        env.Set("ZENTAG_DEVFS", (folder / "dev").c_str());
    }
    std::string MachineFile() const { return folder / "HKLM.reg"; }
    std::string UserFile() const { return folder / "HKCU.reg"; }

    ScratchFolder folder;
    ScopedEnv env;
};

} // namespace testenv
