#include "platform/text/IniFile.h"

#include "platform/text/Bytes.h"
#include "platform/text/CodePage.h"
#include "platform/files/UniqueFd.h"
#include "platform/text/UnitRuns.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct Section {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
};

} // namespace

struct ParsedProfile {
    std::vector<Section> sections;
    // The folded name of each section to the first section of that name: a layout
    // of thousands of objects has as many sections, each looked up many times.
    std::unordered_map<std::u16string, size_t> firstOfName;
};

namespace {

using Profile = ParsedProfile;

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

std::u16string Folded(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded) c = Fold(c);
    return folded;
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

    std::unique_ptr<Profile> Take()
    {
        auto& sections = profile_->sections;
        for (size_t i = 0; i < sections.size(); ++i) profile_->firstOfName.emplace(Folded(sections[i].name), i);
        return std::move(profile_);
    }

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
                const uint8_t* unit = piece.data() + from + 2 * i;
                pending[first + i] = static_cast<char16_t>(little ? ReadLe16(unit) : ReadBe16(unit));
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
    // Only the first section of a name counts.
    const auto found = profile.firstOfName.find(Folded(section));
    if (found == profile.firstOfName.end()) return nullptr;
    for (const auto& [k, v] : profile.sections[found->second].entries)
        if (SameName(k, key)) return &v;
    return nullptr;
}

// The default as it is given back: without its trailing blanks.
std::u16string_view Fallback(const char16_t* defaultValue)
{
    std::u16string_view fallback = defaultValue ? std::u16string_view(defaultValue) : std::u16string_view();
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
    return fallback;
}

// What a buffer of `size` units (at least 1) receives of `value`, without its terminator.
std::u16string_view CutToBuffer(std::u16string_view value, uint32_t size) { return value.substr(0, size - 1); }

uint32_t CopyOut(std::u16string_view value, char16_t* buffer, uint32_t size)
{
    const std::u16string_view cut = CutToBuffer(value, size);
    cut.copy(buffer, cut.size());
    buffer[cut.size()] = u'\0';
    return static_cast<uint32_t>(cut.size());
}

std::shared_ptr<const Profile> LoadQuietly(const char16_t* fileName)
{
    if (!fileName || !*fileName) return nullptr;
    try {
        return Load(fileName);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// One key of an 8-bit profile file, found in its bytes. The text is decoded only
// where the answer lies: the lines that can matter are told by ASCII bytes that
// every code page here keeps as they are (KeepsAsciiStructure), so a bitmap or a
// large database is only searched for a '[' at the start of a line.
class OneKeyScan {
public:
    // Both names ASCII, neither with blanks at its ends nor a '?' (the default
    // character an undecodable byte turns into); otherwise the scan cannot tell.
    static bool Suits(std::u16string_view section, std::u16string_view key)
    {
        for (const std::u16string_view name : {section, key}) {
            if (!name.empty() && (IsBlank(name.front()) || IsBlank(name.back()))) return false;
            for (const char16_t c : name)
                if (c >= 0x80 || c == u'?' || c == u'\r' || c == u'\n' || c == u'[' || c == u']' || c == u'=' ||
                    c == u';')
                    return false;
        }
        return true;
    }

    OneKeyScan(std::u16string_view section, std::u16string_view key) : section_(section), key_(key) {}

    // Takes the next bytes of the text; false once the answer is known.
    bool Feed(const uint8_t* bytes, size_t count)
    {
        size_t at = 0;
        while (at < count && state_ != State::Done) at = Step(bytes, count, at);
        // Whether the blanks at the end of these bytes follow a line's start.
        size_t back = count;
        while (back > 0 && IsBlankByte(bytes[back - 1])) --back;
        if (back > 0) lineStart_ = IsBreak(bytes[back - 1]);
        return state_ != State::Done;
    }

    // The end of the text: the line in hand is the last.
    void Finish()
    {
        if (state_ == State::InSection) EndOfSectionLine();
        state_ = State::Done;
    }

    bool Found() const { return found_; }
    // The bytes after the key's '=' up to the end of its line.
    const std::vector<uint8_t>& ValueBytes() const { return value_; }

private:
    enum class State { Seek, SectionName, SkipLine, InSection, Done };

    static bool IsBlankByte(uint8_t b) { return b == ' ' || b == '\t'; }
    static bool IsBreak(uint8_t b) { return b == '\r' || b == '\n'; }
    static uint8_t FoldByte(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 0x20) : b; }
    static bool SameByte(uint8_t b, char16_t c) { return FoldByte(b) == FoldByte(static_cast<uint8_t>(c)); }

    // One step from bytes[at]; the position to go on from.
    size_t Step(const uint8_t* bytes, size_t count, size_t at)
    {
        switch (state_) {
        case State::Seek: {
            const void* hit = std::memchr(bytes + at, '[', count - at);
            if (!hit) return count;
            const size_t p = static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
            size_t back = p;
            while (back > 0 && IsBlankByte(bytes[back - 1])) --back;
            if (back == 0 ? lineStart_ : IsBreak(bytes[back - 1])) {
                state_ = State::SectionName;
                blanksBefore_ = true;
                matched_ = 0;
            }
            return p + 1;
        }
        case State::SectionName:
            return MatchSectionName(bytes[at]) ? at + 1 : at;
        case State::SkipLine:
            if (IsBreak(bytes[at])) state_ = State::InSection;
            return at + 1;
        case State::InSection:
            if (IsBreak(bytes[at])) {
                EndOfSectionLine();
                return at + 1;
            }
            line_.push_back(bytes[at]);
            return at + 1;
        case State::Done:
            break;
        }
        return count;
    }

    // One byte of "[ name ]": true when it was taken; false when the line proved no
    // match (the byte is then looked at again for the next '[').
    bool MatchSectionName(uint8_t b)
    {
        if (blanksBefore_ && IsBlankByte(b)) return true;
        blanksBefore_ = false;
        if (matched_ < section_.size()) {
            if (SameByte(b, section_[matched_])) {
                ++matched_;
                return true;
            }
            state_ = State::Seek;
            return false;
        }
        if (IsBlankByte(b)) return true;
        if (b == ']') {
            state_ = State::SkipLine;
            return true;
        }
        if (IsBreak(b)) {
            state_ = State::InSection;
            return true;
        }
        state_ = State::Seek;
        return false;
    }

    // A whole line of the section: a key line, or the next section's start.
    void EndOfSectionLine()
    {
        size_t first = 0;
        while (first < line_.size() && IsBlankByte(line_[first])) ++first;
        if (first < line_.size() && line_[first] == '[') {
            state_ = State::Done; // only the first section of a name counts
        } else if (first < line_.size() && line_[first] != ';') {
            const auto eq = std::find(line_.begin(), line_.end(), uint8_t{'='});
            size_t end = static_cast<size_t>(eq - line_.begin());
            if (eq != line_.end()) {
                while (end > first && IsBlankByte(line_[end - 1])) --end;
                bool same = end - first == key_.size();
                for (size_t i = 0; same && i < key_.size(); ++i) same = SameByte(line_[first + i], key_[i]);
                if (same) {
                    value_.assign(eq + 1, line_.end());
                    found_ = true;
                    state_ = State::Done;
                }
            }
        }
        line_.clear();
    }

    std::u16string_view section_;
    std::u16string_view key_;
    State state_ = State::Seek;
    bool lineStart_ = true; // the blanks ending the last bytes fed follow a line's start
    bool blanksBefore_ = false;
    size_t matched_ = 0;
    std::vector<uint8_t> line_;
    std::vector<uint8_t> value_;
    bool found_ = false;
};

enum class ScanResult { Found, Absent, NotScanned };

// Whether the whole file is well-formed UTF-8 (read again, a piece at a time).
bool FileIsWellFormedUtf8(int fd)
{
    std::vector<uint8_t> piece(kPieceBytes + 4);
    size_t carried = 0;
    for (off_t at = 0;;) {
        ssize_t n;
        do {
            n = ::pread(fd, piece.data() + carried, kPieceBytes, at);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return false;
        at += n;
        const size_t have = carried + static_cast<size_t>(n);
        // A sequence that may go on in the next piece waits for it.
        size_t cut = have;
        if (n > 0)
            for (size_t back = 0; back < 3 && cut > 0 && (piece[cut - 1] & 0xC0) == 0x80; ++back) --cut;
        if (n > 0 && cut > 0 && piece[cut - 1] >= 0xC0) --cut;
        if (!IsWellFormedUtf8(std::string_view(reinterpret_cast<const char*>(piece.data()), cut))) return false;
        if (n == 0) return cut == have;
        std::memmove(piece.data(), piece.data() + cut, have - cut);
        carried = have - cut;
    }
}

} // namespace

struct OneProfileStringScan::State {
    State(std::u16string_view sectionName, std::u16string_view keyName)
        : section(sectionName), key(keyName), scan(section, key)
    {
    }

    // Takes the next bytes; false once the answer lies in what was taken.
    bool Feed(const uint8_t* bytes, size_t count)
    {
        if (unusable || done) return false;
        if (!started) {
            // The first bytes tell a UTF-16 file and the UTF-8 mark (which is no text).
            const size_t take = std::min(count, size_t{3} - head.size());
            head.insert(head.end(), bytes, bytes + take);
            bytes += take;
            count -= take;
            if (head.size() < 3) return true;
            Start();
            if (unusable || done) return false;
        }
        done = !scan.Feed(bytes, count);
        return !done;
    }

    // The head of a text of fewer than three bytes, or of the first three.
    void Start()
    {
        started = true;
        if (head.size() >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
            unusable = true;
            return;
        }
        utf8Mark = head.size() == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
        if (!utf8Mark) done = !scan.Feed(head.data(), head.size());
    }

    enum class Outcome { Found, Absent, NeedsWholeText, Unusable };

    // After the last bytes; with Found the value, decoded and unquoted.
    Outcome Finish(std::u16string& value)
    {
        if (!started) Start();
        if (unusable) return Outcome::Unusable;
        scan.Finish();
        if (!scan.Found()) return Outcome::Absent;
        const std::vector<uint8_t>& bytes = scan.ValueBytes();
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; });
        std::u16string units;
        if (ascii)
            units.assign(bytes.begin(), bytes.end());
        else if (utf8Mark)
            units = Utf8ToUtf16(Raw());
        else
            return Outcome::NeedsWholeText; // UTF-8 or the ANSI code page, as the whole text tells
        value = std::u16string(StripQuotes(Trim(units)));
        return Outcome::Found;
    }

    // The value in the code page the whole text is read in.
    void DecodeValue(bool wellFormedUtf8, uint32_t codePage, std::u16string& value) const
    {
        const std::u16string units = wellFormedUtf8 ? Utf8ToUtf16(Raw()) : ToWide(codePage, Raw());
        value = std::u16string(StripQuotes(Trim(units)));
    }

    std::string_view Raw() const
    {
        const std::vector<uint8_t>& bytes = scan.ValueBytes();
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    const std::u16string section;
    const std::u16string key;
    OneKeyScan scan;
    std::vector<uint8_t> head;
    bool started = false;
    bool unusable = !OneKeyScan::Suits(section, key) || !KeepsAsciiStructure(AnsiCodePage());
    bool done = false;
    bool utf8Mark = false;
};

OneProfileStringScan::OneProfileStringScan(std::u16string_view section, std::u16string_view key)
    : state_(std::make_unique<State>(section, key))
{
}

OneProfileStringScan::~OneProfileStringScan() = default;

void OneProfileStringScan::Feed(const uint8_t* bytes, size_t count) { state_->Feed(bytes, count); }

bool OneProfileStringScan::Answer(std::u16string_view defaultValue, std::u16string& value)
{
    switch (state_->Finish(value)) {
    case State::Outcome::Found:
        return true;
    case State::Outcome::Absent:
        value = std::u16string(Fallback(std::u16string(defaultValue).c_str()));
        return true;
    case State::Outcome::NeedsWholeText:
    case State::Outcome::Unusable:
        break;
    }
    return false;
}

namespace {

// The value of one key of an 8-bit file, decoded; NotScanned when the file is not
// 8-bit text or cannot be read (the whole reader then answers).
ScanResult ScanEightBitFile(const std::u16string& fileName, std::u16string_view section, std::u16string_view key,
                            std::u16string& value)
{
    OneProfileStringScan::State scan(section, key);
    if (scan.unusable) return ScanResult::NotScanned;
    const std::string path = Utf16ToUtf8(fileName);
    if (path.empty()) return ScanResult::NotScanned;
    // Non-blocking, as for the whole profile: a FIFO at the name must not stop us.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return ScanResult::NotScanned;

    constexpr size_t kScanPiece = 256 * 1024;
    std::vector<uint8_t> piece(kScanPiece);
    for (;;) {
        size_t got = 0;
        if (!ReadSome(fd.Get(), piece.data(), kScanPiece, got)) return ScanResult::NotScanned;
        if (got == 0 || !scan.Feed(piece.data(), got)) break;
    }
    switch (scan.Finish(value)) {
    case OneProfileStringScan::State::Outcome::Found:
        return ScanResult::Found;
    case OneProfileStringScan::State::Outcome::Absent:
        return ScanResult::Absent;
    case OneProfileStringScan::State::Outcome::NeedsWholeText:
        scan.DecodeValue(FileIsWellFormedUtf8(fd.Get()), AnsiCodePage(), value);
        return ScanResult::Found;
    case OneProfileStringScan::State::Outcome::Unusable:
        break;
    }
    return ScanResult::NotScanned;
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
    const std::shared_ptr<const Profile> profile = LoadQuietly(fileName);
    if (profile)
        if (const std::u16string* value = Find(*profile, section, key)) return CopyOut(*value, buffer, size);
    return CopyOut(Fallback(defaultValue), buffer, size);
}

uint32_t GetOneProfileStringW(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                              char16_t* buffer, uint32_t size, const char16_t* fileName)
{
    if (!buffer || size == 0 || !section || !key || !fileName || !*fileName)
        return GetPrivateProfileStringW(section, key, defaultValue, buffer, size, fileName);
    std::u16string value;
    ScanResult result = ScanResult::NotScanned;
    try {
        result = ScanEightBitFile(fileName, section, key, value);
    } catch (const std::bad_alloc&) {
        result = ScanResult::NotScanned;
    }
    switch (result) {
    case ScanResult::Found:
        return CopyOut(value, buffer, size);
    case ScanResult::Absent:
        return CopyOut(Fallback(defaultValue), buffer, size);
    case ScanResult::NotScanned:
        break;
    }
    return GetPrivateProfileStringW(section, key, defaultValue, buffer, size, fileName);
}

ProfileSnapshot::ProfileSnapshot(const std::u16string& fileName) : profile_(LoadQuietly(fileName.c_str())) {}

uint32_t ProfileSnapshot::Get(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                              uint32_t size, std::u16string& value) const
{
    std::u16string_view found;
    const std::u16string* entry = profile_ ? Find(*profile_, section, key) : nullptr;
    if (entry) {
        found = *entry;
    } else {
        found = defaultValue;
        while (!found.empty() && IsBlank(found.back())) found.remove_suffix(1);
    }
    value.assign(CutToBuffer(found, size));
    return static_cast<uint32_t>(value.size());
}

void ForgetProfileCache()
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.profile.reset();
    cache.path.clear();
}

} // namespace platform
