#include "platform/IniFile.h"

#include "platform/CodePage.h"
#include "platform/UniqueFd.h"
#include "platform/UnitRuns.h"

#include <algorithm>
#include <bit>
#include <cstring>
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
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x178) return 0xFF;
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        const bool evenUpper = (c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
        if (oddUpper && (c & 1)) return static_cast<char16_t>(c + 1);
        if (evenUpper && !(c & 1)) return static_cast<char16_t>(c + 1);
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
    return c;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::u16string_view StripQuotes(std::u16string_view s)
{
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// Builds a profile from its lines, one at a time.
class ProfileBuilder {
public:
    ProfileBuilder() : profile_(std::make_unique<Profile>()) {}

    void Line(std::u16string_view raw)
    {
        // Before the first section only a section name counts: a CSV database read
        // for its template section is skipped a line at a time without a closer look.
        size_t first = 0;
        while (first < raw.size() && IsBlank(raw[first])) ++first;
        if (first == raw.size() || (!current_ && raw[first] != u'[')) return;
        const std::u16string_view line = Trim(raw);
        if (line.front() == u';') return;
        if (line.front() == u'[') {
            const size_t close = line.find(u']');
            const std::u16string_view name =
                Trim(line.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
            profile_->sections.push_back(Section{std::u16string(name), {}});
            current_ = &profile_->sections.back();
            return;
        }
        const size_t eq = line.find(u'=');
        if (eq == std::u16string_view::npos || !current_) return;
        current_->entries.emplace_back(std::u16string(Trim(line.substr(0, eq))),
                                       std::u16string(StripQuotes(Trim(line.substr(eq + 1)))));
    }

    std::unique_ptr<Profile> Take() { return std::move(profile_); }

private:
    std::unique_ptr<Profile> profile_;
    Section* current_ = nullptr;
};

// Feeds the lines of `text` (ending at CR LF, LF or CR) to the builder; returns the
// units used. Unless `last`, a line that may go on in the next piece (no end seen
// yet, or a CR as the final unit) is left.
size_t ParseLines(std::u16string_view text, bool last, ProfileBuilder& builder)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = FindLineBreak(text, at);
        if (!last && (end == text.size() || (text[end] == u'\r' && end + 1 == text.size()))) break;
        builder.Line(text.substr(at, end - at));
        if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n')
            at = end + 2;
        else
            at = end < text.size() ? end + 1 : end;
    }
    return at;
}

constexpr size_t kPieceBytes = 64 * 1024;

// Reads up to `count` bytes; false on a read error.
bool ReadSome(int fd, uint8_t* out, size_t count, size_t& got)
{
    for (;;) {
        const ssize_t n = ::read(fd, out, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        got = static_cast<size_t>(n);
        return true;
    }
}

// UTF-16 text after its byte-order mark, decoded and parsed a piece at a time, so
// that a large file (a CSV database holding a template section) is never held whole.
std::unique_ptr<Profile> ParseUtf16(int fd, bool little, std::vector<uint8_t>& piece, size_t have)
{
    ProfileBuilder builder;
    std::u16string pending; // units of a line not yet ended
    size_t from = 2;        // after the mark
    for (;;) {
        const size_t pairs = (have - from) / 2;
        const size_t first = pending.size();
        pending.resize(first + pairs);
        if (little && std::endian::native == std::endian::little) {
            std::memcpy(pending.data() + first, piece.data() + from, 2 * pairs);
        } else {
            for (size_t i = 0; i < pairs; ++i) {
                const uint8_t a = piece[from + 2 * i], b = piece[from + 2 * i + 1];
                pending[first + i] = little ? static_cast<char16_t>(a | b << 8) : static_cast<char16_t>(a << 8 | b);
            }
        }
        // An odd byte waits for its partner in the next piece.
        const size_t odd = (have - from) % 2;
        if (odd != 0) piece[0] = piece[have - 1];
        size_t got = 0;
        if (!ReadSome(fd, piece.data() + odd, kPieceBytes - odd, got)) return nullptr;
        const bool last = got == 0;
        pending.erase(0, ParseLines(pending, last, builder));
        if (last) return builder.Take();
        have = odd + got;
        from = 0;
    }
}

// The profile of a file; null when it cannot be opened or read.
std::unique_ptr<Profile> ReadProfile(const std::string& path, struct stat& st)
{
    // Non-blocking: a FIFO in a profile's place must not stop the run in open.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    std::vector<uint8_t> bytes(kPieceBytes);
    size_t have = 0;
    // The first piece tells UTF-16 (by its mark) from 8-bit text.
    while (have < 2) {
        size_t got = 0;
        if (!ReadSome(fd.Get(), bytes.data() + have, kPieceBytes - have, got)) return nullptr;
        if (got == 0) break;
        have += got;
    }
    if (have >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        return ParseUtf16(fd.Get(), bytes[0] == 0xFF, bytes, have);

    // 8-bit text: its code page depends on all of it. The size only sizes the buffer.
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) < bytes.max_size() - 1)
        bytes.resize(std::max(bytes.size(), static_cast<size_t>(st.st_size) + 1));
    for (;;) {
        if (have == bytes.size()) bytes.resize(2 * bytes.size());
        size_t got = 0;
        if (!ReadSome(fd.Get(), bytes.data() + have, bytes.size() - have, got)) return nullptr;
        if (got == 0) break;
        have += got;
    }
    const std::u16string text =
        EightBitTextToWide(AnsiCodePage(), std::string_view(reinterpret_cast<const char*>(bytes.data()), have));
    ProfileBuilder builder;
    ParseLines(text, true, builder);
    return builder.Take();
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
    if (path.empty()) return nullptr;
    Cache& cache = TheCache();
    struct stat st {};
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (::stat(path.c_str(), &st) == 0 && Unchanged(cache, path, st)) return cache.profile;
    }
    std::shared_ptr<const Profile> profile = ReadProfile(path, st);
    if (!profile) return nullptr;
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
        if (!SameName(s.name, section)) continue;
        for (const auto& [k, v] : s.entries)
            if (SameName(k, key)) return &v;
        return nullptr; // only the first section of a name counts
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
    if (!buffer || size == 0) return 0;
    if (!section || !key) {
        buffer[0] = u'\0';
        return 0;
    }
    std::u16string_view fallback = defaultValue ? std::u16string_view(defaultValue) : std::u16string_view();
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);

    std::shared_ptr<const Profile> profile;
    if (fileName && *fileName) {
        try {
            profile = Load(fileName);
        } catch (const std::bad_alloc&) {
            profile = nullptr;
        }
    }
    if (profile)
        if (const std::u16string* value = Find(*profile, section, key)) return CopyOut(*value, buffer, size);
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
