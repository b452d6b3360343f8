// The template-data writer: header fields, checksum, title and database-name cuts,
// the failures of CompleteHeader, and the word writers.
#include "TestProfile.h"

#include "Bytes.h"
#include "Files.h"
#include "PackageBytes.h"
#include "TempFolder.h"

#include "text/CnvChar.h"
#include "core/ConverterState.h"
#include "writers/Tq3File.h"

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

using namespace cnvtest;

// 2020-01-02 03:04:05.5 UTC.
constexpr struct timespec kSourceTime = {1577934245, 500000000};
// The same moment in 100 ns units since 1601: 132224078455000000 = 0x01D5C1194B104BC0.
const Bytes kSourceFileTime = {0xC0, 0x4B, 0x10, 0x4B, 0x19, 0xC1, 0xD5, 0x01};

class Tq3FileTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Each test starts with the converter state reset, so its last error and language are the
        // defaults.
        ResetConverterState();
    }
    void TearDown() override { ResetConverterState(); }

    // A source file with a known last-write time.
    std::string MakeSource(const std::string& name)
    {
        // Both the access and modification times are set to kSourceTime, so the header's time
        // field (bytes 20..27) is known in advance.
        const std::string path = File(name);
        WriteText(path, "source");
        const struct timespec times[2] = {kSourceTime, kSourceTime};
        EXPECT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
        return path;
    }

    std::string MakeProfile(const std::string& databaseFile)
    {
        const std::string path = File("profile.ini");
        // An INI file with CRLF line endings whose [Template] section names the database file that
        // CompleteHeader reads for the database field.
        WriteText(path, "[Template]\r\nDatabaseFile=" + databaseFile + "\r\n");
        return path;
    }

    // Writes the blank header and `body` as a converter does, pads nothing.
    std::string WriteTemplate(const Bytes& body)
    {
        const std::string path = File("out.tq3");
        // WriteHeader writes the 128-byte blank header, and the body follows at offset 128.
        CTq3File file(Wide(path), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        file.WriteHeader();
        if (!body.empty()) file.Write(body.data(), static_cast<uint32_t>(body.size()));
        file.Close();
        return path;
    }

    // Opens the file again, completes its header and returns CompleteHeader's result.
    int Complete(const std::string& path, uint16_t type, const std::string& source, const std::string& profile)
    {
        // Reopened without modeCreate, so the written bytes stay and CompleteHeader fills in the
        // header in front of them.
        CTq3File file(Wide(path), ConverterFile::modeReadWrite);
        const int result = file.CompleteHeader(type, Wide(source), Wide(profile));
        file.Close();
        return result;
    }
};

TEST_F(Tq3FileTest, CompletedHeaderHoldsEveryField)
{
    const std::string source = MakeSource("my.label.lyf");
    const std::string profile = MakeProfile("C:\\data\\items.csv");
    const std::string path = WriteTemplate({0x01, 0x02, 0x03, 0xFF});

    // CompleteHeader returns 1 on success and 0 on failure.
    ASSERT_EQ(1, Complete(path, 0x100, source, profile));

    // The checksum is the 16-bit sum of the body bytes: 0x01 + 0x02 + 0x03 + 0xFF = 0x105. The
    // type and every multi-byte field are little-endian, so type 0x100 is 00 01.
    Bytes header = {
        0x90, 0x80, 0x37, 0x45, 0x30, 0x00, // head mark, size, series, model, 0x30, 0
        0x00, 0x01,                         // type 0x100
        0,    0,    0,    0,    0,    0,    // 8..13 zero
        0x05, 0x01,                         // checksum 0x0105
        0x04, 0x00, 0x00, 0x00,             // body size 4
    };
    header.insert(header.end(), kSourceFileTime.begin(), kSourceFileTime.end());
    header.insert(header.end(), {0, 0, 0, 0}); // 28..31
    // The title is the source file name without its folder, cut at its first dot: "my" from
    // "my.label.lyf". The database name keeps its folder but is also cut at the first dot.
    header.insert(header.end(), {'m', 'y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    header.insert(header.end(), {'C', ':', '\\', 'd', 'a', 't', 'a', '\\', 'i', 't', 'e', 'm', 's', 0, 0, 0});
    header.resize(128, 0); // 64..127
    EXPECT_EQ(Concat({header, {0x01, 0x02, 0x03, 0xFF}}), ReadBytes(path));
    // A success leaves the last error at the reset value 0.
    EXPECT_EQ(0, ConverterLastError());
}

// 256003 bytes in all: 1000 runs of 0..255, then 1 2 3.
Bytes AllBytesTimesThousandThen123()
{
    Bytes body;
    for (int n = 0; n < 1000; ++n)
        for (int b = 0; b < 256; ++b) body.push_back(static_cast<uint8_t>(b));
    body.insert(body.end(), {1, 2, 3});
    return body;
}

TEST_F(Tq3FileTest, ChecksumAndBodySize)
{
    struct Case {
        Bytes body;
        uint8_t checksum[2];
        uint8_t size[4];
    };
    // The checksum keeps only the low 16 bits, so 258 * 255 = 65790 = 0x100FE is stored as FE 00.
    // A body of 70000 = 0x011170 bytes gives the size bytes 70 11 01 00.
    const Case cases[] = {
        {{0x01, 0x02, 0x03, 0xFF}, {0x05, 0x01}, {0x04, 0, 0, 0}},
        {Repeat(0xFF, 300), {0xD4, 0x2A}, {0x2C, 0x01, 0, 0}}, // 300 * 255 = 0x12AD4
        {Repeat(0xFF, 257), {0xFF, 0xFF}, {0x01, 0x01, 0, 0}}, // exactly 0xFFFF
        {Repeat(0xFF, 258), {0xFE, 0x00}, {0x02, 0x01, 0, 0}}, // wraps past 0xFFFF
        {Repeat(0x00, 70000), {0x00, 0x00}, {0x70, 0x11, 0x01, 0}},
        // 0..255 a thousand times, then 1 2 3: 1000 * 32640 + 6 = 0x1F20C06, over many
        // blocks and with a tail that is no whole word
        {AllBytesTimesThousandThen123(), {0x06, 0x0C}, {0x03, 0xE8, 0x03, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.size());
        const std::string path = WriteTemplate(c.body);
        // Empty source and profile names mean no time, title or database is written.
        ASSERT_EQ(1, Complete(path, 0xB00, "", ""));
        const Bytes file = ReadBytes(path);
        // The header is completed in place, so the file length stays 128 + body.
        ASSERT_EQ(128 + c.body.size(), file.size());
        EXPECT_EQ(c.checksum[0], file[14]);
        EXPECT_EQ(c.checksum[1], file[15]);
        EXPECT_EQ(Bytes(c.size, c.size + 4), Bytes(file.begin() + 16, file.begin() + 20));
        // Without a source the time and both names stay zero.
        EXPECT_EQ(Repeat(0, 44), Bytes(file.begin() + 20, file.begin() + 64));
    }
}

TEST_F(Tq3FileTest, ChecksumIsTheFinalBodysWhateverOrderItWasWrittenIn)
{
    // The file that is completed is the one written, as the exports do: the body
    // written straight through, with a gap, over itself, and in large blocks.
    const Bytes block = AllBytesTimesThousandThen123();
    // The second writer leaves bytes 129..299 as zeros. The third overwrites the dword's second
    // byte with 0x01 and then appends 0x05, giving the body FF 01 FF FF 05. The fourth writes the
    // block's 10 + size bytes out of order.
    const std::vector<std::function<void(CTq3File&)>> writers = {
        [&](CTq3File& f) { f.Write(block.data(), static_cast<uint32_t>(block.size())); },
        [](CTq3File& f) {
            f.WriteByteValue(0x11);
            f.Seek(300, ConverterFile::begin); // a gap reads as zeros
            f.WriteByteValue(0x22);
        },
        [](CTq3File& f) {
            f.WriteDwordValue(0xFFFFFFFF);
            f.Seek(129, ConverterFile::begin);
            f.WriteByteValue(0x01); // over the second byte
            f.SeekToEnd();
            f.WriteByteValue(0x05);
        },
        [&](CTq3File& f) {
            f.Seek(128 + 10, ConverterFile::begin); // the later part first
            f.Write(block.data(), static_cast<uint32_t>(block.size()));
            f.Seek(128, ConverterFile::begin);
            f.Write(block.data(), 10);
        },
    };
    for (size_t i = 0; i < writers.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string path = File("out.tq3");
        CTq3File file(Wide(path), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        file.WriteHeader();
        writers[i](file);
        // CompleteHeader is called on the same open file the writer used, with no close in
        // between.
        ASSERT_EQ(1, file.CompleteHeader(0xB00, u"", u""));
        file.Close();
        const Bytes bytes = ReadBytes(path);
        ASSERT_GT(bytes.size(), 128u);
        // The expected checksum is recomputed from the final file, so only the bytes on disk
        // decide it, not the writes that produced them.
        uint16_t sum = 0;
        for (size_t k = 128; k < bytes.size(); ++k) sum = static_cast<uint16_t>(sum + bytes[k]);
        EXPECT_EQ(sum, bytes[14] | bytes[15] << 8);
    }
}

TEST_F(Tq3FileTest, TitleAndDatabaseNameAreCutToWholeCharacters)
{
    struct Case {
        const char* sourceName;
        const char* databaseFile; // nullptr: no key
        int32_t language;         // QueryInfo type 6 character
        Bytes title;              // bytes 32..47
        Bytes database;           // bytes 48..63
    };
    const Bytes zero16 = Repeat(0, 16);
    // With no dot the whole name is kept. Twenty letters keep 15 plus a NUL, so at most 15 name
    // bytes fit in the 16-byte field. "a.b.c" is cut at its first dot. An empty DatabaseFile value
    // leaves zeros, just as a missing key does.
    const Case cases[] = {
        {"noext", nullptr, '0', Concat({Ascii("noext"), Repeat(0, 11)}), zero16},
        {"abcdefghijklmnopqrst.lyf", "abcdefghijklmnopqrst.csv", '0', Concat({Ascii("abcdefghijklmno"), {0}}),
         Concat({Ascii("abcdefghijklmno"), {0}})},
        {"a.b.c", "C:\\x.y\\z.csv", '0', Concat({Ascii("a"), Repeat(0, 15)}), Concat({Ascii("C:\\x"), Repeat(0, 12)})},
        // Latin mode: code page 1252 (or 1250, which has the same byte for it).
        {"caf\xC3\xA9.lyf", "", '0', {'c', 'a', 'f', 0xE9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, zero16},
        // Eight double-byte characters: the eighth would need bytes 15 and 16.
        {"\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97.lyf",
         nullptr,
         '1',
         {0x8A, 0xBF, 0x8E, 0x9A, 0x8A, 0xBF, 0x8E, 0x9A, 0x8A, 0xBF, 0x8E, 0x9A, 0x8A, 0xBF, 0, 0},
         zero16},
        // One Latin letter, then double-byte characters: 1 + 7 * 2 = 15 bytes fit.
        {"x\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97",
         nullptr,
         '1',
         {'x', 0x8A, 0xBF, 0x8E, 0x9A, 0x8A, 0xBF, 0x8E, 0x9A, 0x8A, 0xBF, 0x8E, 0x9A, 0x8A, 0xBF, 0},
         zero16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceName);
        // The state is reset in each case because SetLanguage changes converter state that would
        // otherwise carry over to the next case.
        ResetConverterState();
        CCnvChar::SetLanguage(c.language);
        const std::string source = MakeSource(c.sourceName);
        // none.ini is never written, so cases without a database key complete against a missing
        // profile and still succeed.
        std::string profile = File("none.ini");
        if (c.databaseFile) profile = MakeProfile(c.databaseFile);
        const std::string path = WriteTemplate({1, 2});
        ASSERT_EQ(1, Complete(path, 0x100, source, profile));
        const Bytes file = ReadBytes(path);
        EXPECT_EQ(c.title, Bytes(file.begin() + 32, file.begin() + 48));
        EXPECT_EQ(c.database, Bytes(file.begin() + 48, file.begin() + 64));
    }
}

TEST_F(Tq3FileTest, FailuresLeaveTheHeaderBlankAndSetTheLastError)
{
    struct Case {
        const char* what;
        Bytes file; // whole file before CompleteHeader
        bool sourceExists;
        int32_t lastError;
    };
    const Bytes blank = BlankTq3Header();
    // A header with no body, a partial header and an empty file all fail with last error 4. A
    // missing source fails with 3 even when a body is present.
    const Case cases[] = {
        {"header only", blank, true, 4},
        {"shorter than a header", Bytes(blank.begin(), blank.begin() + 50), true, 4},
        {"empty file", {}, true, 4},
        {"source missing", Concat({blank, {1, 2}}), false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetConverterState();
        const std::string path = File("out.tq3");
        WriteBytes(path, c.file);
        const std::string source = c.sourceExists ? MakeSource("in.lyf") : File("missing.lyf");
        EXPECT_EQ(0, Complete(path, 0x100, source, ""));
        EXPECT_EQ(c.lastError, ConverterLastError());
        // A failure leaves the file byte for byte as it was, with the header still blank.
        EXPECT_EQ(c.file, ReadBytes(path));
    }
}

TEST_F(Tq3FileTest, EachProfileWritesItsOwnHeaderCodes)
{
    for (size_t i = 0; i < kBuildProfiles.size(); ++i) {
        // ScopedTestProfile switches the build profile only for the scope of this iteration.
        ScopedTestProfile profile(i);
        const BuildProfile& p = kBuildProfiles[i];
        SCOPED_TRACE(std::string(p.deliverableName));
        const Bytes file = ReadBytes(WriteTemplate({}));
        ASSERT_EQ(128u, file.size());
        // An empty template is exactly the header: 0x90, 0x80, the profile's series and model
        // codes, 0x30, then 123 zeros.
        EXPECT_EQ(Concat({{0x90, 0x80, p.seriesCode, p.modelCode, 0x30}, Repeat(0, 123)}), file);
    }
    // Spot checks against the model table itself.
    {
        ScopedTestProfile profile(ProfileIndex(u"4536"));
        // A default-constructed CTq3File already carries the profile's codes in Header(), without
        // any file.
        EXPECT_EQ(0x36, CTq3File().Header()[2]);
        EXPECT_EQ(0x45, CTq3File().Header()[3]);
    }
    {
        ScopedTestProfile profile(ProfileIndex(u"4637"));
        EXPECT_EQ(0x37, CTq3File().Header()[2]);
        EXPECT_EQ(0x46, CTq3File().Header()[3]);
    }
}

TEST_F(Tq3FileTest, OpeningAnExistingFileReadsItsHeader)
{
    const std::string path = File("old.tq3");
    Bytes bytes = Concat({{0x90, 0x80, 0x36, 0x47, 0x30, 0, 0x00, 0x09}, Repeat(0xAB, 120), {7, 8}});
    WriteBytes(path, bytes);
    CTq3File file(Wide(path), ConverterFile::modeRead);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 128), Bytes(file.Header().begin(), file.Header().end()));
    // Opening reads the header but leaves the position at 0, unlike WriteHeader, which leaves it
    // at 128.
    EXPECT_EQ(0u, file.GetPosition());
}

TEST_F(Tq3FileTest, WordWritersAreLittleEndianAndSeekBackWorks)
{
    const std::string path = File("words.tq3");
    {
        CTq3File file(Wide(path), ConverterFile::modeCreate | ConverterFile::modeReadWrite);
        file.WriteHeader();
        EXPECT_EQ(128u, file.GetPosition());
        const uint16_t word = 0x1234;
        file.WriteWord(&word, 7); // the count is ignored: always two bytes
        const uint32_t placeholder = 0;
        file.WriteDword(&placeholder);
        const uint16_t three[3] = {0x0102, 0x0304, 0x0506};
        file.WriteThreeWords(three);
        const uint16_t six[6] = {0xA1A2, 0xB1B2, 0xC1C2, 0xD1D2, 0xE1E2, 0xF1F2};
        file.WriteSixWords(six);
        const uint8_t byte = 0x7E;
        // The layout so far: a word at 128, the placeholder at 130..133, three words at 134..139,
        // six words at 140..151 and the byte at 152, so the end is at 153.
        file.WriteByte(&byte);
        // Seek back over the placeholder, fill it, and continue at the end.
        file.SeekFromHeader(130);
        // SeekFromHeader(130) has landed on file offset 130, where the placeholder starts, so this
        // dword replaces it as 44 33 22 11.
        file.WriteDwordValue(0x11223344);
        // SeekToEnd returns the end offset, 153, and the final word makes the file 155 bytes long.
        EXPECT_EQ(153u, file.SeekToEnd());
        file.WriteWordValue(0xBEEF);
        file.Close();
    }
    const Bytes file = ReadBytes(path);
    ASSERT_EQ(155u, file.size());
    EXPECT_EQ(Bytes({0x34, 0x12, 0x44, 0x33, 0x22, 0x11, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0xA2, 0xA1,
                     0xB2, 0xB1, 0xC2, 0xC1, 0xD2, 0xD1, 0xE2, 0xE1, 0xF2, 0xF1, 0x7E, 0xEF, 0xBE}),
              Bytes(file.begin() + 128, file.end()));
}

} // namespace
