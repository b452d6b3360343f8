// The seven model builds as the program meets them: each library loads on its own
// (RTLD_NOW | RTLD_LOCAL), exports exactly the converter's functions and nothing
// else, writes its own model name and codes, accepts layouts written for it, and
// keeps its state apart from a second build loaded beside it.
#include "Bytes.h"
#include "CaptureStderr.h"
#include "ConverterBuild.h"
#include "Files.h"
#include "PackageBytes.h"
#include "TempFolder.h"

#include "converter/api/ConverterExports.h"

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

using namespace cnvtest;

// firstRecord is the size of PackageStart for the model: 52 bytes for series 0x37 and 50 for
// series 0x36.
struct Build {
    const char* code;
    const char* modelName;
    uint8_t series;
    uint8_t model;
    size_t firstRecord; // offset of the first template in a package
};

// All seven builds. A build's code is its model byte followed by its series byte, both in hex, and
// the PrinterID check below uses this code.
const Build kBuilds[] = {
    {"4537", "HX-5170K", 0x37, 0x45, 52}, {"4637", "HX-5190KL", 0x37, 0x46, 52}, {"4336", "WN-614", 0x36, 0x43, 50},
    {"4536", "WN-654", 0x36, 0x45, 50},   {"4736", "WN-675", 0x36, 0x47, 50},    {"4436", "WN-615", 0x36, 0x44, 50},
    {"4636", "WN-655", 0x36, 0x46, 50},
};

void PrintTo(const Build& b, std::ostream* os) { *os << "qtrn" << b.code; }

// The names of the symbols a shared library defines for others (its dynamic
// symbol table less the undefined and local entries).
std::set<std::string> DefinedDynamicSymbols(const std::string& path)
{
    const Bytes file = ReadBytes(path);
    std::set<std::string> names;
    // A file too short for a header, or one that is not a 64-bit ELF file, gives an empty set, and
    // the equality test then reports every export as missing.
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return names;
    // Reads header i, or returns an all-zero header if its bytes would lie past the end of the
    // file. The offset is computed in 64 bits so that the multiplication cannot wrap.
    auto section = [&](size_t i) {
        Elf64_Shdr sh{};
        const uint64_t at = eh.e_shoff + uint64_t{i} * eh.e_shentsize;
        if (at + sizeof sh <= file.size()) std::memcpy(&sh, file.data() + at, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr symtab = section(i);
        // Only the dynamic symbol table counts, and only with the standard entry size, so each
        // entry can be copied as an Elf64_Sym.
        if (symtab.sh_type != SHT_DYNSYM || symtab.sh_entsize != sizeof(Elf64_Sym)) continue;
        const Elf64_Shdr strtab = section(symtab.sh_link);
        for (uint64_t off = 0; off + sizeof(Elf64_Sym) <= symtab.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            if (symtab.sh_offset + off + sizeof sym > file.size()) break;
            std::memcpy(&sym, file.data() + symtab.sh_offset + off, sizeof sym);
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            // Skips imported symbols (undefined section), local symbols and the unnamed entry,
            // which leaves what the library defines for others.
            if (sym.st_shndx == SHN_UNDEF || bind == STB_LOCAL || sym.st_name == 0) continue;
            // The name is read as a NUL-terminated string from the string table linked by sh_link.
            // Only its first byte is checked to be inside the file.
            if (strtab.sh_offset + sym.st_name < file.size())
                names.insert(reinterpret_cast<const char*>(file.data() + strtab.sh_offset + sym.st_name));
        }
    }
    return names;
}

class BuildsTest : public TempFolderTest, public ::testing::WithParamInterface<Build> {};

TEST_P(BuildsTest, ExportsExactlyTheConverterFunctions)
{
    const Build& b = GetParam();
    std::set<std::string> expected(std::begin(kConverterExportNames), std::end(kConverterExportNames));
    // Building a set from the list also checks that the 23 names are distinct.
    ASSERT_EQ(23u, expected.size());
    EXPECT_EQ(expected, DefinedDynamicSymbols(ConverterBuild::PathOf(b.code)));

    ConverterBuild lib(b.code);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    for (const char* name : kConverterExportNames) EXPECT_NE(nullptr, lib.Get<void*>(name)) << name;
    // The mangled name of ActiveProfile(), an internal function, must not be resolvable from
    // outside the library.
    EXPECT_EQ(nullptr, lib.Get<void*>("_Z13ActiveProfilev"));
}

TEST_P(BuildsTest, AnswersAndWritesItsModelIntoPackages)
{
    const Build& b = GetParam();
    ConverterBuild lib(b.code);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    auto initialize = lib.Get<PfnInitialize>("Initialize");
    auto queryInfo = lib.Get<PfnQueryInfo>("QueryInfo");
    auto pack = lib.Get<PfnConvert>("CnvTq3ToRpk");
    auto lastError = lib.Get<PfnMvGetLastError>("MvGetLastError");
    ASSERT_TRUE(initialize && queryInfo && pack && lastError);

    CaptureStderr(File("stderr.txt"), [&] { EXPECT_EQ(1, initialize(b.code)); });
    // QueryInfo gives the same answers here as the in-process table of the exports test: 1 for
    // type 1 with 0x200, and 64 for type 3 with 1.
    EXPECT_EQ(1, queryInfo(6, '0', 0));
    EXPECT_EQ(1, queryInfo(1, 0x200, 0));
    EXPECT_EQ(64, queryInfo(3, 1, 0));

    // Uses the build's own series and model codes, so the packing accepts the file as its own.
    const Bytes tq3 = MakeTq3({0x41, 0x42, 0x43, 0x44}, b.series, b.model);
    WriteBytes(File("in.tq3"), tq3);
    ASSERT_EQ(1, pack(File("in.tq3").c_str(), File("out.rpk").c_str()));
    EXPECT_EQ(0, lastError());

    Bytes expected = PackageStart(b.modelName);
    // Checks that the package's leading part has the size this family expects, before the rest is
    // appended.
    ASSERT_EQ(b.firstRecord, expected.size());
    expected =
        Concat({expected, LeadIn(), Bytes(tq3.begin(), tq3.begin() + 128), {4, 0, 0, 0}, {0x41, 0x42, 0x43, 0x44}});
    EXPECT_EQ(expected, ReadBytes(File("out.rpk")));
}

TEST_P(BuildsTest, AcceptsLayoutsWrittenForItsOwnModelOnly)
{
    const Build& b = GetParam();
    ConverterBuild lib(b.code);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    auto convert = lib.Get<PfnConvert>("CnvLyfToTq3");
    auto lastError = lib.Get<PfnMvGetLastError>("MvGetLastError");
    ASSERT_TRUE(convert && lastError);

    // Every build's PrinterID is offered to this build. Only its own code gets past the PrinterID
    // check.
    for (const Build& other : kBuilds) {
        SCOPED_TRACE(other.code);
        const bool own = std::strcmp(other.code, b.code) == 0;
        WriteText(File("in.lyf"),
                  std::string("[Template]\r\nPrinterID=") + other.code + "\r\nUnit=203\r\nTextNum=1\r\n");
        ::unlink(File("out.tq3").c_str());
        CaptureStderr(File("stderr.txt"), [&] { convert(File("in.lyf").c_str(), File("out.tq3").c_str()); });
        if (own) {
            // Not initialised, a first-family build has no paper to lay out on; the
            // second family computes its paper from the layout.
            const bool firstFamily = b.series == 0x37;
            // Without Initialize, the first family has no paper and fails with 6 without writing.
            // The second family succeeds and writes the file.
            EXPECT_EQ(firstFamily ? 6 : 0, lastError());
            EXPECT_EQ(!firstFamily, PathExists(File("out.tq3")));
        } else {
            // A foreign PrinterID is refused with 11 before any file is created.
            EXPECT_EQ(11, lastError());
            EXPECT_FALSE(PathExists(File("out.tq3")));
        }
    }
}

TEST_P(BuildsTest, WritesItsOwnHeaderCodes)
{
    const Build& b = GetParam();
    ConverterBuild lib(b.code);
    ASSERT_TRUE(lib.Loaded()) << lib.Error();
    auto convert = lib.Get<PfnConvert>("CnvBinToTq3");
    ASSERT_TRUE(convert);
    WriteBytes(File("in.bin"), {1, 2, 3, 4});
    int32_t result = 0;
    const std::string log =
        CaptureStderr(File("stderr.txt"), [&] { result = convert(File("in.bin").c_str(), File("out.tq3").c_str()); });
    ASSERT_EQ(1, result) << log;
    const Bytes tq3 = ReadBytes(File("out.tq3"));
    ASSERT_GE(tq3.size(), 128u);
    // Bytes three and four carry the build's series and model codes. The eighth byte, 0x0B, is
    // what the binary conversion writes.
    EXPECT_EQ(Bytes({0x90, 0x80, b.series, b.model, 0x30, 0x00, 0x00, 0x0B}), Bytes(tq3.begin(), tq3.begin() + 8));
}

TEST_P(BuildsTest, CarriesItsVersionBlock)
{
    const Build& b = GetParam();
    const Bytes file = ReadBytes(ConverterBuild::PathOf(b.code));
    const std::string code = b.code;
    // Each entry is looked for as NUL-terminated ASCII anywhere in the library's bytes.
    for (const std::string& entry :
         {"FileDescription=" + std::string(b.modelName), "InternalName=QTRN" + code,
          "OriginalFilename=QTRN" + code + ".dll", "ProductName=Morvex for " + std::string(b.modelName),
          std::string("FileVersion=1.0.0.0")}) {
        const Bytes needle = Concat({Ascii(entry), {0}});
        EXPECT_NE(file.end(), std::search(file.begin(), file.end(), needle.begin(), needle.end())) << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(AllModels, BuildsTest, ::testing::ValuesIn(kBuilds), BuildCaseName());

class TwoBuildsTest : public TempFolderTest {};

// Both libraries are loaded side by side. Each has its own copy of the code and of its state, so
// their exports resolve to different addresses.
TEST_F(TwoBuildsTest, TwoBuildsInOneProcessShareNoState)
{
    ConverterBuild first("4537");
    ConverterBuild second("4336");
    ASSERT_TRUE(first.Loaded() && second.Loaded()) << first.Error() << second.Error();
    auto firstPack = first.Get<PfnConvert>("CnvTq3ToRpk");
    auto secondPack = second.Get<PfnConvert>("CnvTq3ToRpk");
    auto firstError = first.Get<PfnMvGetLastError>("MvGetLastError");
    auto secondError = second.Get<PfnMvGetLastError>("MvGetLastError");
    auto secondVmt = second.Get<PfnConvert>("CnvTq3ToVmt");
    ASSERT_TRUE(firstPack && secondPack && firstError && secondError && secondVmt);
    EXPECT_NE(reinterpret_cast<void*>(firstPack), reinterpret_cast<void*>(secondPack));

    // A failure in one leaves the other's last error alone.
    CaptureStderr(File("stderr.txt"),
                  [&] { EXPECT_EQ(0, firstPack(File("none.tq3").c_str(), File("a.rpk").c_str())); });
    EXPECT_EQ(6, firstError());
    EXPECT_EQ(0, secondError());

    // And each writes its own model name.
    WriteBytes(File("in.tq3"), MakeTq3({7, 7}));
    ASSERT_EQ(1, secondPack(File("in.tq3").c_str(), File("b.rpk").c_str()));
    const Bytes b = ReadBytes(File("b.rpk"));
    // The model name takes bytes 42 to 49, its text followed by zero bytes. The first template of
    // a second-family package starts at 50.
    EXPECT_EQ(Concat({Ascii("WN-614"), {0, 0}}), Bytes(b.begin() + 42, b.begin() + 50));
    // CnvTq3ToVmt answers 1 without touching any file. The first build's error is then checked
    // again, to show that the second build's calls did not clear it.
    EXPECT_EQ(1, secondVmt(nullptr, nullptr));
    EXPECT_EQ(6, firstError());
}

} // namespace
