#include "platform/text/CodePage.h"

#include "platform/text/Bytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr char16_t kDefaultUnit = u'?';
constexpr uint8_t kDefaultByte = '?';

enum class Kind { Single, Double, Gb18030 };

// A byte sequence and the unit Windows gives it where glibc has none (or another).
struct Patch {
    uint16_t bytes; // one byte, or lead << 8 | trail
    uint8_t length;
    char16_t unit;
};

constexpr Patch kPatches1250[] = {
    {0x81, 1, 0x0081}, {0x83, 1, 0x0083}, {0x88, 1, 0x0088}, {0x90, 1, 0x0090}, {0x98, 1, 0x0098},
};
constexpr Patch kPatches1251[] = {{0x98, 1, 0x0098}};
constexpr Patch kPatches1252[] = {
    {0x81, 1, 0x0081}, {0x8D, 1, 0x008D}, {0x8F, 1, 0x008F}, {0x90, 1, 0x0090}, {0x9D, 1, 0x009D},
};
constexpr Patch kPatches932[] = {
    {0x80, 1, 0x0080}, {0xA0, 1, 0xF8F0}, {0xFD, 1, 0xF8F1}, {0xFE, 1, 0xF8F2}, {0xFF, 1, 0xF8F3},
};
constexpr Patch kPatches936[] = {{0x80, 1, 0x20AC}};

struct CodePageSpec {
    uint32_t codePage;
    Kind kind;
    const char* iconvName;
    // Consulted for two-byte sequences the first table refuses (936: the user-defined
    // areas and the rows GBK leaves out, which Windows maps like GB18030).
    const char* fallbackName;
    const Patch* patches;
    size_t patchCount;
};

template <size_t N>
constexpr size_t Count(const Patch (&)[N])
{
    return N;
}

const CodePageSpec kSpecs[] = {
    {1252, Kind::Single, "CP1252", nullptr, kPatches1252, Count(kPatches1252)},
    {1250, Kind::Single, "CP1250", nullptr, kPatches1250, Count(kPatches1250)},
    {1251, Kind::Single, "CP1251", nullptr, kPatches1251, Count(kPatches1251)},
    {932, Kind::Double, "CP932", nullptr, kPatches932, Count(kPatches932)},
    {936, Kind::Double, "CP936", "GB18030", kPatches936, Count(kPatches936)},
    {54936, Kind::Gb18030, "GB18030", nullptr, nullptr, 0},
    {949, Kind::Double, "CP949", nullptr, nullptr, 0},
    {950, Kind::Double, "CP950", nullptr, nullptr, 0},
    {874, Kind::Single, "CP874", nullptr, nullptr, 0},
    {1253, Kind::Single, "CP1253", nullptr, nullptr, 0},
    {1254, Kind::Single, "CP1254", nullptr, nullptr, 0},
    {1255, Kind::Single, "CP1255", nullptr, nullptr, 0},
    {1256, Kind::Single, "CP1256", nullptr, nullptr, 0},
    {1257, Kind::Single, "CP1257", nullptr, nullptr, 0},
    {1258, Kind::Single, "CP1258", nullptr, nullptr, 0},
};
constexpr size_t kSpecCount = sizeof(kSpecs) / sizeof(kSpecs[0]);

bool LeadByteOf(uint32_t codePage, uint8_t b)
{
    switch (codePage) {
    case 932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
    case 54936:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

bool IsSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// One iconv descriptor, closed on scope exit.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; the output length, or -1 when iconv refuses any of it.
    long Convert(const void* in, size_t inLen, void* out, size_t outCap)
    {
        size_t consumed = 0, produced = 0;
        return ConvertRun(in, inLen, out, outCap, consumed, produced) ? static_cast<long>(produced) : -1;
    }

    // Converts as much of in as iconv takes: true when it took all of it; the bytes
    // read and written either way.
    bool ConvertRun(const void* in, size_t inLen, void* out, size_t outCap, size_t& consumed, size_t& produced)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* ip = static_cast<char*>(const_cast<void*>(in));
        char* op = static_cast<char*>(out);
        size_t il = inLen, ol = outCap;
        // A converter that skips what it cannot convert reports the skip as a failure
        // after taking all of the input.
        iconv(cd_, &ip, &il, &op, &ol);
        const bool whole = il == 0 && iconv(cd_, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
        consumed = inLen - il;
        produced = outCap - ol;
        return whole;
    }

private:
    iconv_t cd_;
};

struct Table {
    uint32_t codePage = 0;
    Kind kind = Kind::Single;
    std::array<char16_t, 256> single{}; // unit of a single byte
    std::array<bool, 256> singleValid{};
    std::vector<char16_t> pair;     // lead << 8 | trail -> unit; 0 = none
    std::vector<char16_t> gbFour;   // GB18030 four-byte BMP index -> unit; 0 = none
    std::vector<uint32_t> encBytes; // unit -> bytes, first byte highest
    std::vector<uint8_t> encLength; // unit -> byte count; 0 = none
    bool keepsAscii = false;        // see KeepsAsciiStructure
    std::array<bool, 256> lead{};   // LeadByteOf, looked up
};

// The bytes below 0x80 decode alone as themselves, and nothing else decodes to a
// unit below 0x80 but the default character. (The trail bytes of pairs start at
// 0x40; the four-byte forms add only the digits 0x30-0x39.)
bool ComputeKeepsAscii(const Table& t)
{
    const auto foreign = [](char16_t unit) { return unit < 0x80 && unit != kDefaultUnit; };
    for (unsigned b = 0; b < 256; ++b) {
        if (b < 0x80 && (LeadByteOf(t.codePage, static_cast<uint8_t>(b)) || !t.singleValid[b] || t.single[b] != b))
            return false;
        if (b >= 0x80 && t.singleValid[b] && foreign(t.single[b])) return false;
    }
    for (const char16_t unit : t.pair)
        if (unit != 0 && foreign(unit)) return false;
    for (const char16_t unit : t.gbFour)
        if (unit != 0 && foreign(unit)) return false;
    return true;
}

// One UTF-16LE unit from iconv output; false unless exactly one non-surrogate unit.
bool OneUnit(const uint8_t* out, long n, char16_t& unit)
{
    if (n != 2) return false;
    unit = static_cast<char16_t>(ReadLe16(out));
    return !IsSurrogate(unit);
}

uint32_t GbLinear(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return (b0 - 0x81u) * 12600u + (b1 - 0x30u) * 1260u + (b2 - 0x81u) * 10u + (b3 - 0x30u);
}

constexpr uint32_t kGbBmpFourCount = 39420;        // 81308130 .. 8431A439
constexpr uint32_t kGbSupplementaryStart = 189000; // 90308130

void SetEncoding(Table& t, char16_t unit, uint32_t bytes, uint8_t length)
{
    t.encBytes[unit] = bytes;
    t.encLength[unit] = length;
}

// Tables are built from many short conversions. One iconv call each would cost
// more than all the rest of a small conversion, so they go through iconv together:
// every input is followed by NUL, which each of these code pages maps to NUL both
// ways and which no multi-byte form contains, and the output is cut at NUL again.
// An input iconv refuses is skipped and the run resumes after it. A refusal costs
// iconv a second pass over the run it stopped in, so runs are short where refusals
// are dense (most units in a single-byte page) and grow where they are rare.
template <class Input, class OnOutput>
void ConvertSeparated(Iconv& cd, bool skipping, size_t count, size_t stride, size_t inSeparator, size_t outSeparator,
                      Input&& input, OnOutput&& onOutput)
{
    constexpr size_t kShortestRun = 4, kLongestRun = 2048;
    std::vector<uint8_t> in(kLongestRun * stride);
    std::vector<uint8_t> out(kLongestRun * stride * 4 + 16);
    size_t run = kShortestRun;
    size_t next = 0; // the first input not yet handed on
    while (next < count) {
        const size_t inputs = std::min(run, count - next);
        for (size_t i = 0; i < inputs; ++i) {
            uint8_t* const at = in.data() + i * stride;
            input(next + i, at);
            std::fill(at + stride - inSeparator, at + stride, uint8_t{0});
        }
        size_t consumed = 0, produced = 0;
        const bool whole = cd.ConvertRun(in.data(), inputs * stride, out.data(), out.size(), consumed, produced);
        const size_t read = consumed / stride; // inputs read up to and with their separator
        size_t from = 0, done = 0;
        for (size_t at = 0; done < read && at + outSeparator <= produced; at += outSeparator) {
            bool separator = true;
            for (size_t k = 0; k < outSeparator; ++k) separator = separator && out[at + k] == 0;
            if (!separator) continue;
            onOutput(next + done, out.data() + from, at - from);
            from = at + outSeparator;
            ++done;
        }
        // Output that does not split as expected: those inputs one at a time.
        for (size_t i = done; i < read; ++i) {
            const long one = cd.Convert(in.data() + i * stride, stride - inSeparator, out.data(), 16);
            if (one >= 0) onOutput(next + i, out.data(), static_cast<size_t>(one));
        }
        next += read;
        if (whole) {
            run = std::min(2 * run, kLongestRun);
            continue;
        }
        if (skipping && read == 0) {
            // Stopped at its first input: that one alone.
            const long one = cd.Convert(in.data(), stride - inSeparator, out.data(), 16);
            if (one >= 0) onOutput(next, out.data(), static_cast<size_t>(one));
        }
        // A strict converter stopped at the input it refused (or inside it).
        if (!skipping || read == 0) ++next;
        run = kShortestRun;
    }
}

// Decodes each lead << 8 | trail of `pairs` into the table; the pairs that give no
// single unit go to `refused`.
void DecodePairs(Iconv& dec, const std::vector<uint16_t>& pairs, Table& t, std::vector<uint16_t>& refused)
{
    std::vector<bool> decoded(pairs.size(), false);
    ConvertSeparated(
        dec, false, pairs.size(), 3, 1, 2, [&](size_t i, uint8_t* at) { WriteBe16(at, pairs[i]); },
        [&](size_t i, const uint8_t* out, size_t n) {
            char16_t unit = 0;
            if (!OneUnit(out, static_cast<long>(n), unit)) return;
            t.pair[pairs[i]] = unit;
            decoded[i] = true;
        });
    for (size_t i = 0; i < pairs.size(); ++i)
        if (!decoded[i]) refused.push_back(pairs[i]);
}

// Encodes every unit but the surrogates with `skipping`, an encoder that skips what
// the page lacks, handing on the bytes of each (none for a unit the page lacks).
template <class OnBytes>
void EncodeUnits(Iconv& skipping, OnBytes&& onBytes)
{
    // NUL is the separator: it goes alone.
    uint8_t out[16];
    const uint8_t nul[2] = {0, 0};
    const long n = skipping.Convert(nul, 2, out, sizeof out);
    if (n >= 0) onBytes(u'\0', out, static_cast<size_t>(n));
    // Units 1..0xD7FF, then 0xE000..0xFFFF.
    constexpr size_t kBelow = 0xD7FF, kAbove = 0x10000 - 0xE000;
    const auto unitAt = [](size_t i) { return static_cast<char16_t>(i < kBelow ? i + 1 : 0xE000 + (i - kBelow)); };
    ConvertSeparated(
        skipping, true, kBelow + kAbove, 4, 2, 1, [&](size_t i, uint8_t* at) { WriteLe16(at, unitAt(i)); },
        [&](size_t i, const uint8_t* out, size_t n) { onBytes(unitAt(i), out, n); });
}

// The bytes that stand alone in the page, as glibc decodes them.
void DecodeSingles(Iconv& dec, Table& t)
{
    uint8_t out[16];
    char16_t unit = 0;
    for (unsigned b = 0; b < 256; ++b) {
        if (LeadByteOf(t.codePage, static_cast<uint8_t>(b))) continue;
        const uint8_t in = static_cast<uint8_t>(b);
        if (OneUnit(out, dec.Convert(&in, 1, out, sizeof out), unit)) {
            t.single[b] = unit;
            t.singleValid[b] = true;
        }
    }
}

std::unique_ptr<Table> BuildTable(const CodePageSpec& spec)
{
    Iconv dec("UTF-16LE", spec.iconvName);
    // The encoder skips what the page lacks instead of stopping at it: a unit
    // without bytes still ends at its separator.
    Iconv enc((std::string(spec.iconvName) + "//IGNORE").c_str(), "UTF-16LE");
    if (!dec.ok() || !enc.ok()) return nullptr;
    std::unique_ptr<Iconv> fallbackDec;
    if (spec.fallbackName) {
        fallbackDec = std::make_unique<Iconv>("UTF-16LE", spec.fallbackName);
        if (!fallbackDec->ok()) fallbackDec.reset();
    }

    auto t = std::make_unique<Table>();
    t->codePage = spec.codePage;
    t->kind = spec.kind;
    DecodeSingles(dec, *t);

    if (spec.kind != Kind::Single) {
        t->pair.assign(65536, 0);
        std::vector<uint16_t> pairs;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            if (!LeadByteOf(spec.codePage, static_cast<uint8_t>(lead))) continue;
            for (unsigned trail = 0x40; trail <= 0xFF; ++trail)
                pairs.push_back(static_cast<uint16_t>(lead << 8 | trail));
        }
        std::vector<uint16_t> refused;
        DecodePairs(dec, pairs, *t, refused);
        if (fallbackDec) {
            std::vector<uint16_t> unused;
            DecodePairs(*fallbackDec, refused, *t, unused);
        }
    }

    t->encBytes.assign(65536, 0);
    t->encLength.assign(65536, 0);
    EncodeUnits(enc, [&](char16_t u, const uint8_t* bytes, size_t n) {
        if (n < 1 || n > 4) return;
        // Keep only what our own decoding gives back, so that each direction agrees
        // with the other (a refused byte in one table is not produced by the other).
        uint32_t packed = 0;
        for (size_t i = 0; i < n; ++i) packed = packed << 8 | bytes[i];
        bool roundTrips = false;
        if (n == 1)
            roundTrips = t->singleValid[bytes[0]] && t->single[bytes[0]] == u;
        else if (n == 2 && spec.kind != Kind::Single)
            roundTrips = t->pair[packed] == u;
        else if (n == 4 && spec.kind == Kind::Gb18030)
            roundTrips = true;
        // A one-way mapping of glibc (a second form of a character) is kept: it gives
        // a byte sequence that decodes to a character of the same meaning.
        if (n <= 2 || roundTrips) SetEncoding(*t, u, packed, static_cast<uint8_t>(n));
        if (n == 4 && spec.kind == Kind::Gb18030 && bytes[0] <= 0x84) {
            const uint32_t linear = GbLinear(bytes[0], bytes[1], bytes[2], bytes[3]);
            if (linear < kGbBmpFourCount) {
                if (t->gbFour.empty()) t->gbFour.assign(kGbBmpFourCount, 0);
                t->gbFour[linear] = u;
            }
        }
    });

    // Whatever decodes also encodes: a pair only the fallback table knows, or a
    // byte glibc's encoder leaves out, maps back to its bytes.
    for (unsigned b = 0; b < 256; ++b)
        if (t->singleValid[b] && t->encLength[t->single[b]] == 0) SetEncoding(*t, t->single[b], b, 1);
    for (uint32_t code = 0; code < t->pair.size(); ++code)
        if (t->pair[code] != 0 && t->encLength[t->pair[code]] == 0) SetEncoding(*t, t->pair[code], code, 2);

    for (size_t i = 0; i < spec.patchCount; ++i) {
        const Patch& p = spec.patches[i];
        if (p.length == 1) {
            t->single[p.bytes] = p.unit;
            t->singleValid[p.bytes] = true;
        } else {
            t->pair[p.bytes] = p.unit;
        }
        SetEncoding(*t, p.unit, p.bytes, p.length);
    }
    t->keepsAscii = ComputeKeepsAscii(*t);
    for (unsigned b = 0; b < 256; ++b) t->lead[b] = LeadByteOf(spec.codePage, static_cast<uint8_t>(b));
    return t;
}

// Whether a single-byte page keeps ASCII's structure, from its single bytes and
// their patches alone: what the whole table would say, without the encoder that
// costs most of building one (a profile scan asks this before any conversion).
bool SingleByteKeepsAscii(const CodePageSpec& spec)
{
    Iconv dec("UTF-16LE", spec.iconvName);
    if (!dec.ok()) return false;
    Table t;
    t.codePage = spec.codePage;
    t.kind = spec.kind;
    DecodeSingles(dec, t);
    for (size_t i = 0; i < spec.patchCount; ++i) {
        const Patch& p = spec.patches[i];
        if (p.length != 1) continue;
        t.single[p.bytes] = p.unit;
        t.singleValid[p.bytes] = true;
    }
    return ComputeKeepsAscii(t);
}

// Whether the page's table, once built, gives every ASCII unit its own byte: what
// glibc's encoder gives a unit of one or two bytes is what the table keeps, and
// neither the patches nor the filling-in of missing units touch ASCII.
bool EncodesAsciiAsItself(const CodePageSpec& spec)
{
    Iconv dec("UTF-16LE", spec.iconvName);
    Iconv enc((std::string(spec.iconvName) + "//IGNORE").c_str(), "UTF-16LE");
    if (!dec.ok() || !enc.ok()) return false; // no table at all
    for (size_t i = 0; i < spec.patchCount; ++i)
        if (spec.patches[i].unit < 0x80) return false;
    for (unsigned unit = 0; unit < 0x80; ++unit) {
        const uint8_t in[2] = {static_cast<uint8_t>(unit), 0};
        uint8_t out[16];
        if (enc.Convert(in, sizeof in, out, sizeof out) != 1 || out[0] != unit) return false;
    }
    return true;
}

// One value per code page, worked out from its spec on first use, once per process.
template <class T>
class PerPage {
public:
    template <class Make>
    const T& Get(size_t spec, Make&& make)
    {
        std::call_once(once_[spec], [&] { values_[spec] = make(kSpecs[spec]); });
        return values_[spec];
    }

private:
    std::array<std::once_flag, kSpecCount> once_;
    std::array<T, kSpecCount> values_{};
};

struct Registry {
    PerPage<std::unique_ptr<Table>> tables;
    PerPage<bool> singleByteKeepsAscii; // single-byte pages only
    PerPage<bool> encodesAsciiAsItself;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// The index of the code page's spec; kSpecCount for a page without one.
size_t SpecOf(uint32_t codePage)
{
    size_t i = 0;
    while (i < kSpecCount && kSpecs[i].codePage != codePage) ++i;
    return i;
}

const Table* GetTable(uint32_t codePage)
{
    const size_t spec = SpecOf(codePage);
    return spec < kSpecCount ? TheRegistry().tables.Get(spec, BuildTable).get() : nullptr;
}

bool AsciiEncodesAsItself(uint32_t codePage)
{
    const size_t spec = SpecOf(codePage);
    return spec < kSpecCount && TheRegistry().encodesAsciiAsItself.Get(spec, EncodesAsciiAsItself);
}

// Collects output units or bytes; counts only when there is no buffer.
template <class T>
class Sink {
public:
    Sink(T* buffer, size_t size) : buffer_(size > 0 ? buffer : nullptr), size_(size) {}
    void Put(T value)
    {
        if (buffer_) {
            if (count_ >= size_) {
                overflow_ = true;
                return;
            }
            buffer_[count_] = value;
        }
        ++count_;
    }
    bool Overflow() const { return overflow_; }
    size_t Count() const { return count_; }
    // The Windows-style result: 0 when the buffer was too small or the count does
    // not fit an int.
    int Result() const { return overflow_ || count_ > static_cast<size_t>(INT32_MAX) ? 0 : static_cast<int>(count_); }

private:
    T* buffer_;
    size_t size_;
    size_t count_ = 0;
    bool overflow_ = false;
};

// Units straight into a buffer known to be large enough.
class UnitWriter {
public:
    explicit UnitWriter(char16_t* out) : out_(out) {}
    void Put(char16_t unit) { out_[count_++] = unit; }
    size_t Count() const { return count_; }

private:
    char16_t* out_;
    size_t count_ = 0;
};

template <class Out>
void PutCodePoint(Out& sink, uint32_t cp)
{
    if (cp < 0x10000) {
        sink.Put(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        sink.Put(static_cast<char16_t>(0xD800 + (cp >> 10)));
        sink.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// The length of the well-formed UTF-8 sequence at s[i] and its code point in cp;
// 0 when the bytes there are malformed.
size_t Utf8SequenceAt(const uint8_t* s, size_t n, size_t i, uint32_t& cp)
{
    const uint8_t b = s[i];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t len = 0;
    uint32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        min = 0x10000;
    }
    if (len == 0 || len > n - i) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || IsSurrogate(cp)) return 0;
    return len;
}

// Decodes one UTF-8 sequence at s[i]; malformed input gives U+FFFD for one byte.
uint32_t NextUtf8(const uint8_t* s, size_t n, size_t& i)
{
    uint32_t cp = 0;
    const size_t len = Utf8SequenceAt(s, n, i, cp);
    if (len == 0) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

void PutUtf8(Sink<char>& sink, uint32_t cp)
{
    if (cp < 0x80) {
        sink.Put(static_cast<char>(cp));
    } else if (cp < 0x800) {
        sink.Put(static_cast<char>(0xC0 | cp >> 6));
        sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        sink.Put(static_cast<char>(0xE0 | cp >> 12));
        sink.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        sink.Put(static_cast<char>(0xF0 | cp >> 18));
        sink.Put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        sink.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void DecodeUtf8(const uint8_t* s, size_t n, Sink<char16_t>& sink)
{
    for (size_t i = 0; i < n;) PutCodePoint(sink, NextUtf8(s, n, i));
}

void EncodeUtf8(const char16_t* s, size_t n, Sink<char>& sink)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (IsSurrogate(u)) {
            u = 0xFFFD;
        }
        PutUtf8(sink, u);
    }
}

// Decodes the characters of the n bytes at s that start before `stop`; returns
// where the next character starts. Every byte up to n is looked at as part of the
// text, so a character that starts before n - 3 decodes as it does in a longer text.
template <class Out>
size_t DecodeUntil(const Table& t, const uint8_t* s, size_t n, size_t stop, Out& sink)
{
    size_t i = 0;
    while (i < n && i < stop) {
        // Runs of ASCII, which most text is made of, eight bytes at a time.
        if (t.keepsAscii) {
            const size_t end = std::min(n, stop);
            while (i + 8 <= end) {
                uint64_t word;
                std::memcpy(&word, s + i, sizeof word);
                const uint64_t high = word & 0x8080808080808080ULL;
                const size_t ascii = high == 0 ? 8 : static_cast<size_t>(std::countr_zero(high)) / 8;
                for (size_t k = 0; k < ascii; ++k) sink.Put(static_cast<char16_t>(s[i + k]));
                i += ascii;
                if (ascii < 8) break;
            }
            if (i >= end) break;
        }
        const uint8_t b = s[i];
        if (t.kind == Kind::Single || !t.lead[b]) {
            sink.Put(t.singleValid[b] ? t.single[b] : kDefaultUnit);
            ++i;
            continue;
        }
        if (i + 1 >= n) { // a lead byte with nothing after it
            sink.Put(kDefaultUnit);
            ++i;
            continue;
        }
        const uint8_t trail = s[i + 1];
        if (t.kind == Kind::Gb18030 && trail >= 0x30 && trail <= 0x39) {
            if (i + 3 < n && s[i + 2] >= 0x81 && s[i + 2] <= 0xFE && s[i + 3] >= 0x30 && s[i + 3] <= 0x39) {
                const uint32_t linear = GbLinear(b, trail, s[i + 2], s[i + 3]);
                char16_t unit = 0;
                if (linear < kGbBmpFourCount && !t.gbFour.empty()) unit = t.gbFour[linear];
                if (unit != 0)
                    sink.Put(unit);
                else if (linear >= kGbSupplementaryStart && linear - kGbSupplementaryStart <= 0xFFFFF)
                    PutCodePoint(sink, 0x10000 + (linear - kGbSupplementaryStart));
                else
                    sink.Put(kDefaultUnit);
                i += 4;
            } else {
                sink.Put(kDefaultUnit);
                ++i;
            }
            continue;
        }
        const char16_t unit = t.pair[static_cast<unsigned>(b) << 8 | trail];
        if (unit != 0) {
            sink.Put(unit);
            i += 2;
        } else if (trail >= 0x40) { // a pair the code page leaves undefined
            sink.Put(kDefaultUnit);
            i += 2;
        } else { // a lead byte before a byte that cannot trail
            sink.Put(kDefaultUnit);
            ++i;
        }
    }
    return i;
}

void Decode(const Table& t, const uint8_t* s, size_t n, Sink<char16_t>& sink) { DecodeUntil(t, s, n, n, sink); }

void PutPacked(Sink<char>& sink, uint32_t bytes, int length)
{
    for (int k = length - 1; k >= 0; --k) sink.Put(static_cast<char>((bytes >> (8 * k)) & 0xFF));
}

void Encode(const Table& t, const char16_t* s, size_t n, Sink<char>& sink)
{
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (IsSurrogate(u)) {
            if (u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                const uint32_t cp = 0x10000 + ((u - 0xD800u) << 10) + (s[i + 1] - 0xDC00u);
                ++i;
                if (t.kind == Kind::Gb18030) {
                    uint32_t linear = kGbSupplementaryStart + (cp - 0x10000);
                    const uint8_t b3 = static_cast<uint8_t>(0x30 + linear % 10);
                    linear /= 10;
                    const uint8_t b2 = static_cast<uint8_t>(0x81 + linear % 126);
                    linear /= 126;
                    const uint8_t b1 = static_cast<uint8_t>(0x30 + linear % 10);
                    const uint8_t b0 = static_cast<uint8_t>(0x81 + linear / 10);
                    PutPacked(sink, uint32_t{b0} << 24 | uint32_t{b1} << 16 | uint32_t{b2} << 8 | b3, 4);
                    continue;
                }
            }
            sink.Put(static_cast<char>(kDefaultByte));
            continue;
        }
        const int length = t.encLength[u];
        if (length == 0)
            sink.Put(static_cast<char>(kDefaultByte));
        else
            PutPacked(sink, t.encBytes[u], length);
    }
}

size_t ResolveLength(const char* text, int length)
{
    return length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
}

size_t ResolveLength(const char16_t* text, int length)
{
    if (length >= 0) return static_cast<size_t>(length);
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n + 1;
}

std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string Upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

} // namespace

uint32_t AnsiCodePageOfLocale(std::string_view name)
{
    std::string_view modifier;
    if (const size_t at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    if (const size_t dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    std::string_view territory;
    if (const size_t us = name.find('_'); us != std::string_view::npos) {
        territory = name.substr(us + 1);
        name = name.substr(0, us);
    }
    const std::string lang = Lower(name);
    const std::string land = Upper(territory);

    if (lang == "ja") return 932;
    if (lang == "zh") {
        if (land == "CN" || land == "SG") return 936;
        if (land == "TW" || land == "HK") return 950;
        return 1252;
    }
    if (lang == "ko") return 949;
    if (lang == "th") return 874;
    if (lang == "el") return 1253;
    if (lang == "tr") return 1254;
    if (lang == "he") return 1255;
    if (lang == "ar") return 1256;
    if (lang == "et" || lang == "lv" || lang == "lt") return 1257;
    if (lang == "vi") return 1258;
    if (lang == "sr") return Lower(modifier) == "latin" ? 1250 : 1251;
    static constexpr const char* kCyrillic[] = {"ru", "uk", "bg", "be", "mk", "kk"};
    for (const char* c : kCyrillic)
        if (lang == c) return 1251;
    static constexpr const char* kCentral[] = {"cs", "pl", "hu", "sk", "sl", "hr", "ro", "sq", "bs"};
    for (const char* c : kCentral)
        if (lang == c) return 1250;
    return 1252;
}

uint32_t AnsiCodePage(const EnvReader& getEnv)
{
    auto read = [&](const char* var) -> const char* { return getEnv ? getEnv(var) : std::getenv(var); };
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = read(var);
        if (value && *value) return AnsiCodePageOfLocale(value);
    }
    return 1252;
}

bool IsCodePageAvailable(uint32_t codePage) { return codePage == kCodePageUtf8 || GetTable(codePage) != nullptr; }

bool IsLeadByte(uint32_t codePage, uint8_t byte) { return LeadByteOf(codePage, byte); }

namespace {

bool DecodeAny(uint32_t codePage, const char* text, size_t n, Sink<char16_t>& sink)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    if (codePage == kCodePageUtf8) {
        DecodeUtf8(bytes, n, sink);
        return true;
    }
    const Table* t = GetTable(codePage);
    if (!t) return false;
    Decode(*t, bytes, n, sink);
    return true;
}

bool EncodeAny(uint32_t codePage, const char16_t* text, size_t n, Sink<char>& sink)
{
    if (codePage == kCodePageUtf8) {
        EncodeUtf8(text, n, sink);
        return true;
    }
    const Table* t = GetTable(codePage);
    if (!t) return false;
    Encode(*t, text, n, sink);
    return true;
}

} // namespace

int MultiByteToWide(uint32_t codePage, const char* text, int length, char16_t* buffer, int bufferSize)
{
    if (!text || length == 0 || bufferSize < 0 || (bufferSize > 0 && !buffer)) return 0;
    Sink<char16_t> sink(buffer, static_cast<size_t>(bufferSize));
    if (!DecodeAny(codePage, text, ResolveLength(text, length), sink)) return 0;
    return sink.Result();
}

int WideToMultiByte(uint32_t codePage, const char16_t* text, int length, char* buffer, int bufferSize)
{
    if (!text || length == 0 || bufferSize < 0 || (bufferSize > 0 && !buffer)) return 0;
    Sink<char> sink(buffer, static_cast<size_t>(bufferSize));
    if (!EncodeAny(codePage, text, ResolveLength(text, length), sink)) return 0;
    return sink.Result();
}

bool KeepsAsciiStructure(uint32_t codePage)
{
    if (codePage == kCodePageUtf8) return true;
    if (const size_t spec = SpecOf(codePage); spec < kSpecCount && kSpecs[spec].kind == Kind::Single)
        return TheRegistry().singleByteKeepsAscii.Get(spec, SingleByteKeepsAscii);
    const Table* t = GetTable(codePage);
    return t && t->keepsAscii;
}

int UnitToBytes(uint32_t codePage, char16_t unit, uint8_t bytes[4])
{
    return UnitEncoder(codePage).Encode(unit, bytes);
}

UnitEncoder::UnitEncoder(uint32_t codePage) : codePage_(codePage)
{
    if (codePage == kCodePageUtf8) return;
    deferred_ = AsciiEncodesAsItself(codePage);
    if (!deferred_) TakeTable();
}

void UnitEncoder::TakeTable() const
{
    deferred_ = false;
    if (const Table* t = GetTable(codePage_)) {
        packed_ = t->encBytes.data();
        lengths_ = t->encLength.data();
    }
}

int UnitEncoder::EncodeWithoutTable(char16_t unit, uint8_t bytes[4]) const
{
    if (codePage_ != kCodePageUtf8) return 0;
    return WideToMultiByte(codePage_, &unit, 1, reinterpret_cast<char*>(bytes), 4);
}

std::u16string ToWide(uint32_t codePage, std::string_view text)
{
    Sink<char16_t> counter(nullptr, 0);
    if (text.empty() || !DecodeAny(codePage, text.data(), text.size(), counter)) return {};
    std::u16string out(counter.Count(), u'\0');
    Sink<char16_t> sink(out.data(), out.size());
    DecodeAny(codePage, text.data(), text.size(), sink);
    return out;
}

std::string ToMultiByte(uint32_t codePage, std::u16string_view text)
{
    Sink<char> counter(nullptr, 0);
    if (text.empty() || !EncodeAny(codePage, text.data(), text.size(), counter)) return {};
    std::string out(counter.Count(), '\0');
    Sink<char> sink(out.data(), out.size());
    EncodeAny(codePage, text.data(), text.size(), sink);
    return out;
}

bool IsWellFormedUtf8(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t cp = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = Utf8SequenceAt(s, text.size(), i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::u16string EightBitTextToWide(uint32_t ansiCodePage, std::string_view bytes)
{
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return ToWide(kCodePageUtf8, bytes.substr(kUtf8Mark.size()));
    const bool beyondAscii =
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) > 0x7F; });
    return ToWide(beyondAscii && IsWellFormedUtf8(bytes) ? kCodePageUtf8 : ansiCodePage, bytes);
}

EightBitTextDecoder::EightBitTextDecoder(uint32_t ansiCodePage) : ansiCodePage_(ansiCodePage) {}

void EightBitTextDecoder::Restart()
{
    mode_ = Mode::Ansi;
    restart_ = false;
}

size_t EightBitTextDecoder::Decode(const uint8_t* bytes, size_t count, bool last, char16_t* out, size_t& used)
{
    used = 0;
    if (restart_) return 0;
    if (mode_ == Mode::Start) {
        // The mark needs its three bytes to be told.
        if (count < 3 && !last) return 0;
        if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            mode_ = Mode::Utf8Marked;
            const size_t units = DecodeUtf8(bytes + 3, count - 3, last, false, out, used);
            used += 3;
            return units;
        }
        mode_ = Mode::Utf8Checked;
    }
    if (mode_ == Mode::Utf8Marked) return DecodeUtf8(bytes, count, last, false, out, used);
    if (mode_ == Mode::Utf8Checked) {
        const size_t units = DecodeUtf8(bytes, count, last, true, out, used);
        // Plain ASCII is read in the ANSI code page, which may differ from it.
        if (!restart_ && last && !beyondAscii_ && !KeepsAsciiStructure(ansiCodePage_)) restart_ = true;
        if (restart_) {
            used = 0;
            return 0;
        }
        return units;
    }
    const Table* t = GetTable(ansiCodePage_);
    if (!t) { // as ToWide: an unknown code page gives no text
        used = count;
        return 0;
    }
    // A character takes at most four bytes: one that starts among the last three
    // waits for the bytes after it.
    const size_t stop = last ? count : (count > 3 ? count - 3 : 0);
    UnitWriter writer(out);
    used = DecodeUntil(*t, bytes, count, stop, writer);
    return writer.Count();
}

size_t EightBitTextDecoder::DecodeUtf8(const uint8_t* bytes, size_t count, bool last, bool strict, char16_t* out,
                                       size_t& used)
{
    size_t w = 0;
    size_t i = 0;
    while (i < count) {
        // The ASCII bytes among the next eight at once (the units never outrun the
        // bytes, so all eight fit).
        if (i + 8 <= count) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            const uint64_t high = word & 0x8080808080808080ULL;
            const size_t ascii = high == 0 ? 8 : static_cast<size_t>(std::countr_zero(high)) / 8;
            if (ascii > 0) {
                for (size_t k = 0; k < 8; ++k) out[w + k] = bytes[i + k];
                w += ascii;
                i += ascii;
                continue;
            }
        }
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            out[w++] = b;
            ++i;
            continue;
        }
        beyondAscii_ = true;
        // Runs of the two- and three-byte forms of most text, checked here as
        // Utf8SequenceAt checks them (no overlong form, no surrogate). Whole
        // well-formed sequences decode alike whatever follows them.
        const size_t runStart = i;
        while (count - i >= 3) {
            const uint8_t lead = bytes[i];
            const uint8_t second = bytes[i + 1];
            if ((second & 0xC0) != 0x80) break;
            if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && (bytes[i + 2] & 0xC0) == 0x80) {
                out[w++] = static_cast<char16_t>((lead & 0x0F) << 12 | (second & 0x3F) << 6 | (bytes[i + 2] & 0x3F));
                i += 3;
            } else if (lead >= 0xC2 && lead <= 0xDF) {
                out[w++] = static_cast<char16_t>((lead & 0x1F) << 6 | (second & 0x3F));
                i += 2;
            } else {
                break;
            }
        }
        if (i != runStart) continue;
        // A sequence that may go on in the next piece waits for it.
        if (!last && count - i < 4) break;
        uint32_t cp = 0;
        const size_t length = Utf8SequenceAt(bytes, count, i, cp);
        if (length == 0) {
            if (strict) {
                restart_ = true;
                used = 0;
                return 0;
            }
            out[w++] = 0xFFFD;
            ++i;
            continue;
        }
        if (cp < 0x10000) {
            out[w++] = static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            out[w++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[w++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        i += length;
    }
    used = i;
    return w;
}

std::u16string Utf8ToUtf16(std::string_view text) { return ToWide(kCodePageUtf8, text); }

std::string Utf16ToUtf8(std::u16string_view text) { return ToMultiByte(kCodePageUtf8, text); }

} // namespace platform
