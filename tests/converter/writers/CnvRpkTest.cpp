// The package writer, byte for byte: preamble, model name and pad, one record per
// template with lead-in, header, size and padded body; and the sources it refuses.
#include "TestProfile.h"

#include "Bytes.h"
#include "Files.h"
#include "MessageCatcher.h"
#include "PackageBytes.h"
#include "TempFolder.h"

#include "writers/CnvRpk.h"
#include "core/ConverterError.h"
#include "core/ConverterState.h"

#include "converter/api/ConverterExports.h"

#include <optional>

namespace {

using namespace cnvtest;

class CnvRpkTest : public TempFolderTest {
protected:
    // Each test starts from a reset converter state and a fresh message catcher, so a last error
    // or message left by an earlier test cannot be seen here.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ResetConverterState();
        sink_.emplace();
    }
    void TearDown() override
    {
        // The catcher is destroyed before the state is reset, the reverse of the order in SetUp.
        sink_.reset();
        ResetConverterState();
    }

    // The preamble part of a package of the build for HX-5170K: 42 bytes, the name
    // and its NUL (51 bytes), one pad byte.
    static Bytes Hx5170kPreamble() { return Concat({Preamble(), Ascii("HX-5170K"), {0x00}, {0x00}}); }

    // Held as an optional so that TearDown can drop the catcher. The export test reads the last
    // message it caught.
    std::optional<MessageCatcher> sink_;
};

TEST_F(CnvRpkTest, PackagesHoldOneRecordPerTemplate)
{
    // A 1000-byte body whose bytes vary (i * 7 truncated to a byte), so a misplaced or missing
    // byte changes the package.
    const Bytes body1000 = [] {
        Bytes b(1000);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7);
        return b;
    }();
    const Bytes t1000 = MakeTq3(body1000);
    const Bytes t6 = MakeTq3({1, 2, 3, 4, 5, 6});
    const Bytes t4 = MakeTq3({0xA, 0xB, 0xC, 0xD});
    const Bytes t5 = MakeTq3({9, 8, 7, 6, 5});
    const Bytes t3 = MakeTq3({0xE1, 0xE2, 0xE3});
    // The first 128 bytes of a template are its header, which is copied unchanged into the package
    // record.
    auto header = [](const Bytes& t) { return Bytes(t.begin(), t.begin() + 128); };

    struct Case {
        const char* what;
        Bytes source;
        Bytes package;
    };
    // An odd body gets one zero pad byte (5 becomes 6, 3 becomes 4), and the pad comes before the
    // next template's lead-in. An empty body writes a zero size and no body bytes. The size field
    // is little-endian: 1000 = 0x03E8 gives E8 03 00 00.
    const Case cases[] = {
        {"one template of 1000 bytes", t1000,
         Concat({Hx5170kPreamble(), LeadIn(), header(t1000), {0xE8, 0x03, 0x00, 0x00}, body1000})},
        {"two templates", Concat({t6, t4}),
         Concat({Hx5170kPreamble(),
                 LeadIn(),
                 header(t6),
                 {6, 0, 0, 0},
                 {1, 2, 3, 4, 5, 6},
                 LeadIn(),
                 header(t4),
                 {4, 0, 0, 0},
                 {0xA, 0xB, 0xC, 0xD}})},
        {"odd body", t5, Concat({Hx5170kPreamble(), LeadIn(), header(t5), {5, 0, 0, 0}, {9, 8, 7, 6, 5, 0}})},
        {"odd body, then another template", Concat({t3, t4}),
         Concat({Hx5170kPreamble(),
                 LeadIn(),
                 header(t3),
                 {3, 0, 0, 0},
                 {0xE1, 0xE2, 0xE3, 0},
                 LeadIn(),
                 header(t4),
                 {4, 0, 0, 0},
                 {0xA, 0xB, 0xC, 0xD}})},
        {"empty body", MakeTq3({}), Concat({Hx5170kPreamble(), LeadIn(), header(MakeTq3({})), {0, 0, 0, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(File("in.tq3"), c.source);
        // The conversion runs in the constructor, so the package is complete once construction
        // returns.
        CCnvRpk pack(WideFile("in.tq3"), WideFile("out.rpk"));
        const Bytes package = ReadBytes(File("out.rpk"));
        EXPECT_EQ(c.package, package);
    }
    // The figures of the format itself for the first case.
    WriteBytes(File("in.tq3"), t1000);
    CCnvRpk pack(WideFile("in.tq3"), WideFile("out.rpk"));
    const Bytes package = ReadBytes(File("out.rpk"));
    // 52 preamble bytes + 8 lead-in + 128 header + 4 size + 1000 body = 1192. The lead-in
    // therefore sits at 52..59 and the size field at 188..191.
    ASSERT_EQ(1192u, package.size());
    EXPECT_EQ(LeadIn(), Bytes(package.begin() + 52, package.begin() + 60));
    // The package's size field equals the template's own body-size field at bytes 16..19.
    EXPECT_EQ(Bytes(t1000.begin() + 16, t1000.begin() + 20), Bytes(package.begin() + 188, package.begin() + 192));
}

TEST_F(CnvRpkTest, SourcesWithoutWholeTemplatesAreRefusedBeforeAnyPackageExists)
{
    // Byte 16 is the low byte of the body-size field, so the header announces 10 body bytes while
    // only 4 follow.
    Bytes announcesTen = MakeTq3({1, 2, 3, 4});
    announcesTen[16] = 10;
    struct Case {
        const char* what;
        bool exists;
        Bytes source;
    };
    const Case cases[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"part of a header", true, Repeat(0x90, 100)},
        {"body shorter than announced", true, announcesTen},
        {"stray bytes after a template", true, Concat({MakeTq3({1, 2}), {1, 2, 3}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(File("in.tq3").c_str());
        // The old input was removed first, so each case reads only its own source and the missing
        // case really has none.
        if (c.exists) WriteBytes(File("in.tq3"), c.source);
        EXPECT_THROW(CCnvRpk(WideFile("in.tq3"), WideFile("out.rpk")), FileError);
        // Each failure is thrown before out.rpk is created. The package is never removed between
        // cases, so one left by any case would also fail every later case.
        EXPECT_FALSE(PathExists(File("out.rpk")));
    }
}

TEST_F(CnvRpkTest, PackingExportKeepsTheLastErrorOnSuccessAndSetsSixOnFailure)
{
    const Bytes tq3 = MakeTq3({1, 2});
    WriteBytes(File("in.tq3"), tq3);
    SetConverterLastError(11);
    // The export returns 1 on success and leaves the last error (set to 11 beforehand) untouched.
    EXPECT_EQ(1, CnvTq3ToRpkW(WideFile("in.tq3").c_str(), WideFile("out.rpk").c_str()));
    EXPECT_EQ(11, MvGetLastError());
    EXPECT_EQ(Concat({Hx5170kPreamble(), LeadIn(), Bytes(tq3.begin(), tq3.begin() + 128), {2, 0, 0, 0}, {1, 2}}),
              ReadBytes(File("out.rpk")));

    // On failure it returns 0, sets the last error to 6 and creates no package.
    EXPECT_EQ(0, CnvTq3ToRpkW(WideFile("missing.tq3").c_str(), WideFile("other.rpk").c_str()));
    EXPECT_EQ(6, MvGetLastError());
    EXPECT_FALSE(PathExists(File("other.rpk")));
    // The file utilities said why.
    ASSERT_FALSE(sink_->messages.empty());
    EXPECT_NE(std::u16string::npos, sink_->messages.back().find(u"missing.tq3"));

    // A package in a folder that does not exist cannot be created.
    EXPECT_EQ(0, CnvTq3ToRpkW(WideFile("in.tq3").c_str(), WideFile("no/such/out.rpk").c_str()));
    EXPECT_EQ(6, MvGetLastError());
}

} // namespace
