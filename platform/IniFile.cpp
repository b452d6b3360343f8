#include "platform/IniFile.h"

#include "platform/CodePage.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Section {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
};

struct Profile {
    std::vector<Section> sections;
};

char16_t Fold(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x178)
            return 0xFF;
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool evenUpper = (c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
        if (oddUpper && (c & 1))
            return static_cast<char16_t>(c + 1);
        if (evenUpper && !(c & 1))
            return static_cast<char16_t>(c + 1);
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    return c;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::u16string_view StripQuotes(std::u16string_view s)
{
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

std::u16string DecodeText(const std::vector<uint8_t>& bytes)
{
    std::u16string text;
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool little = bytes[0] == 0xFF;
        const size_t units = (bytes.size() - 2) / 2;
        text.resize(units);
        for (size_t i = 0; i < units; ++i) {
            const uint8_t a = bytes[2 + 2 * i], b = bytes[3 + 2 * i];
            text[i] = little ? static_cast<char16_t>(a | b << 8) : static_cast<char16_t>(a << 8 | b);
        }
        return text;
    }
    return EightBitTextToWide(AnsiCodePage(),
                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::unique_ptr<Profile> Parse(std::u16string_view text)
{
    auto profile = std::make_unique<Profile>();
    Section* current = nullptr;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        std::u16string_view line = Trim(text.substr(at, end - at));
        if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n')
            at = end + 2;
        else
            at = end < text.size() ? end + 1 : end;

        if (line.empty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const size_t close = line.find(u']');
            const std::u16string_view name =
                Trim(line.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
            profile->sections.push_back(Section{std::u16string(name), {}});
            current = &profile->sections.back();
            continue;
        }
        const size_t eq = line.find(u'=');
        if (eq == std::u16string_view::npos || !current)
            continue;
        current->entries.emplace_back(std::u16string(Trim(line.substr(0, eq))),
                                      std::u16string(StripQuotes(Trim(line.substr(eq + 1)))));
    }
    return profile;
}

// A file read whole; false when it cannot be opened or read.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, struct stat& st)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes.clear();
    uint8_t chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return ok;
}

struct Cache {
    std::mutex mutex;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime = {};
    std::shared_ptr<const Profile> profile;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

bool Unchanged(const Cache& c, const std::string& path, const struct stat& st)
{
    return c.profile && c.path == path && c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
           c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// The parsed file, or null when it cannot be read.
std::shared_ptr<const Profile> Load(const std::u16string& fileName)
{
    const std::string path = Utf16ToUtf8(fileName);
    if (path.empty())
        return nullptr;
    Cache& cache = TheCache();
    struct stat st {};
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (::stat(path.c_str(), &st) == 0 && Unchanged(cache, path, st))
            return cache.profile;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes, st))
        return nullptr;
    std::shared_ptr<const Profile> profile = Parse(DecodeText(bytes));
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.path = path;
    cache.dev = st.st_dev;
    cache.ino = st.st_ino;
    cache.size = st.st_size;
    cache.mtime = st.st_mtim;
    cache.profile = profile;
    return profile;
}

const std::u16string* Find(const Profile& profile, std::u16string_view section, std::u16string_view key)
{
    for (const Section& s : profile.sections) {
        if (!SameName(s.name, section))
            continue;
        for (const auto& [k, v] : s.entries)
            if (SameName(k, key))
                return &v;
        return nullptr;   // only the first section of a name counts
    }
    return nullptr;
}

uint32_t CopyOut(std::u16string_view value, char16_t* buffer, uint32_t size)
{
    const size_t n = value.size() < size - 1 ? value.size() : size - 1;
    value.copy(buffer, n);
    buffer[n] = u'\0';
    return static_cast<uint32_t>(n);
}

} // namespace

uint32_t GetPrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                                  char16_t* buffer, uint32_t size, const char16_t* fileName)
{
    if (!buffer || size == 0)
        return 0;
    if (!section || !key) {
        buffer[0] = u'\0';
        return 0;
    }
    std::u16string_view fallback = defaultValue ? std::u16string_view(defaultValue) : std::u16string_view();
    while (!fallback.empty() && IsBlank(fallback.back()))
        fallback.remove_suffix(1);

    std::shared_ptr<const Profile> profile;
    if (fileName && *fileName) {
        try {
            profile = Load(fileName);
        } catch (const std::bad_alloc&) {
            profile = nullptr;
        }
    }
    if (profile)
        if (const std::u16string* value = Find(*profile, section, key))
            return CopyOut(*value, buffer, size);
    return CopyOut(fallback, buffer, size);
}

void ForgetProfileCache()
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.profile.reset();
    cache.path.clear();
}

} // namespace platform
