// The save operations and the conversion into a package, with the stand-in
// converter build in the program folder: what ends up in the program folder, what
// reaches the build, what is printed, and that the temporary folder is left empty
// on every path.
//
// The save operations with the real converter build for HX-5170K in the program
// folder: the packages it makes, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "SaveFixture.h"
#include "common/SavedFile.h"
#include "platform/process/SharedLibrary.h"
#include "platform/files/TempFile.h"

namespace {

class SaveOperationsTest : public SaveTest {
protected:
    void TearDown() override
    {
        for (const char* v : {"FAKE_CNV_INIT", "FAKE_CNV_QUERY", "FAKE_CNV_CONVERT", "FAKE_CNV_PACK"}) unsetenv(v);
        SaveTest::TearDown();
    }

    // A fresh start between the cases of a table.
    void Reset()
    {
        for (const char* v : {"FAKE_CNV_INIT", "FAKE_CNV_QUERY", "FAKE_CNV_CONVERT", "FAKE_CNV_PACK"}) unsetenv(v);
        std::filesystem::remove_all(ProgramFolder() + "ConvertDlls");
        std::filesystem::remove(ProgramFolder() + "qtrn4537.so");
        std::filesystem::remove(Root().Path() + "/converter.log");
        for (const std::string& name : Entries(WorkingFolder())) std::filesystem::remove(WorkingFolder() + name);
        status.clears = 0;
        status.cacheValid = false;
        ClearLog();
    }

    // The stand-in build's template header for a body, as the program stamps it for
    // the printer (series '7', model 'E') and a source written by WriteSource.
    static std::string StampedFakeHeader(const std::string& sum, const std::string& size)
    {
        std::string h(128, '\0');
        h.replace(0, 8, std::string("\x90\x80\x37\x45\x30\x00\x00\x02", 8));
        h.replace(8, 4, "\xA8\xA9\xAA\xAB");
        h.replace(14, 2, sum);
        h.replace(16, 4, size);
        h.replace(20, 8, kSourceTimeBytes);
        h.replace(32, 4, "FAKE");
        h.replace(64, 64, std::string(64, '\x5A'));
        return h;
    }
};

TEST_F(SaveOperationsTest, SaveRpkDispatchesByTheExtensionWithoutRegardToCase)
{
    const struct {
        const char* file;
        const char* line; // the first line of the operation it reached; null: none
    } cases[] = {
        {"label.BIN", "Start - SaveBinRpk."},
        {"items.Csv", "Enter - SaveCsvRpk.("},
        {"form.tq3", "Enter - SaveTq3Rpk"},
        {"pack.rpk", nullptr},
        {"noextension", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Reset();
        wire.events.clear();
        const std::string path = FilesFolder() + c.file; // missing: the operation stops at 108
        const ResultCode result = ops.SaveRpk(path, 0);
        const std::string log = Log();
        EXPECT_NE(log.find(" Start - SaveRpk.\n"), std::string::npos);
        if (c.line != nullptr) {
            EXPECT_EQ(result, 108);
            EXPECT_NE(log.find(std::string(" ") + c.line), std::string::npos) << log;
            EXPECT_TRUE(Logged("End - SaveRpk (lResult = 108)"));
        } else {
            EXPECT_EQ(result, 106);
            EXPECT_TRUE(wire.events.empty());
            EXPECT_TRUE(Logged("End - SaveRpk (lResult = 106)"));
        }
    }
}

TEST_F(SaveOperationsTest, ABinFileBecomesAStampedPackageInTheProgramFolder)
{
    InstallConverter(kFakeConverter, true);
    // Three bytes are enough to convert; the build pads them to four.
    const std::string source = WriteSource("label.bin", "\x01\x02\x03");
    CaptureConsole();
    EXPECT_EQ(ops.SaveBinRpk(source), kResultSuccess);
    EXPECT_EQ(Console(), "Prepairing RPK file.\n");

    EXPECT_EQ(SavedPackage(),
              FakePackage(StampedFakeHeader(std::string("\x06\x00", 2), std::string("\x04\x00\x00\x00", 4)) +
                          std::string("\x01\x02\x03\x00", 4)));
    const std::vector<std::string> calls = ConverterCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1], "QueryInfo 6 48 0");
    const std::string tq3 = calls[2].substr(calls[2].rfind(' ') + 1);
    EXPECT_EQ(calls[2], "CnvBinToTq3 " + source + " " + tq3);
    // The build packs into a temporary package beside its template file, both in the
    // run's own folder, reached through its descriptor; the user's copy is named
    // after the source.
    const std::string temporary = calls[3].substr(calls[3].rfind(' ') + 1);
    EXPECT_EQ(calls[3], "CnvTq3ToRpk " + tq3 + " " + temporary);
    EXPECT_EQ(temporary.rfind("/proc/self/fd/", 0), 0u) << temporary;
    EXPECT_EQ(temporary.substr(temporary.rfind('/')), "/label.rpk");
    EXPECT_EQ(tq3.substr(0, tq3.rfind('/')), temporary.substr(0, temporary.rfind('/')));
    EXPECT_EQ(tq3.substr(tq3.rfind('/'), 4), "/beb");
    EXPECT_EQ(SavedPackageName(), "label.rpk");
    EXPECT_TRUE(Entries(TempFolder()).empty());
    EXPECT_EQ(status.clears, 0);
    EXPECT_TRUE(Logged("End - ConvertFileToRPKFile (lResult = -1)"));
    EXPECT_TRUE(Logged("End - SaveBinRpk (lResult = -1)"));
}

TEST_F(SaveOperationsTest, AFailedBinConversionLeavesNothingBehind)
{
    const struct {
        const char* what;
        const char* build; // null: none
        const char* variable;
        std::string bytes;
        ResultCode result;
        std::string line; // part of the log
        size_t calls;     // calls that reached the build
    } cases[] = {
        {"two bytes", kFakeConverter, nullptr, "ab", 206, "*ERR - The file size is too small to convert.(Size=2)", 0},
        {"no build", nullptr, nullptr, "abcd", 115, "Error: Failed to load conversion DLL, error code:", 0},
        {"a build without the bin conversion", kFakeConverterWithoutBin, nullptr, "abcd", 115,
         "Error: CnvBinToTq3 isn't found in the conversion DLL", 2},
        {"a build without another export", kFakeConverterWithoutLyf, nullptr, "abcd", 115,
         "Error: Failed to load conversion DLL, error code:", 0},
        {"Initialize answers 0", kFakeConverter, "FAKE_CNV_INIT", "abcd", 115,
         "*ERR - Failed to Initialize conversion DLL.\n", 1},
        {"the conversion answers 0", kFakeConverter, "FAKE_CNV_CONVERT", "abcd", 206,
         "Error: Failed to run CnvBinToTq3, error code:", 3},
        {"the packing answers 0", kFakeConverter, "FAKE_CNV_PACK", "abcd", 206,
         "Error: Failed to run CnvTq3ToRpk, error code:", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        if (c.build != nullptr) InstallConverter(c.build, true);
        if (c.variable != nullptr) setenv(c.variable, "0", 1);
        const std::string source = WriteSource("label.bin", c.bytes);
        CaptureConsole();
        EXPECT_EQ(ops.SaveBinRpk(source), c.result);
        EXPECT_EQ(Console(), "Prepairing RPK file.\n");
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
        EXPECT_EQ(ConverterCalls().size(), c.calls);
        EXPECT_TRUE(Entries(TempFolder()).empty());
        EXPECT_TRUE(Entries(WorkingFolder()).empty());
        EXPECT_EQ(status.clears, 1); // by the conversion, not by the save operation
        EXPECT_TRUE(Logged("End - SaveBinRpk (lResult = " + std::to_string(c.result) + ")"));
    }
}

TEST_F(SaveOperationsTest, TheInitialisationFailureNamesTheCodesAndThePaths)
{
    InstallConverter(kFakeConverter, true);
    setenv("FAKE_CNV_QUERY", "0", 1);
    const std::string source = WriteSource("items.csv", "a,b\r\n");
    EXPECT_EQ(ops.SaveCsvRpk(source, 0x32), 115);
    const std::string log = Log();
    const std::string lines = " *ERR - Failed to Initialize conversion DLL.\n";
    const size_t at = log.find(lines);
    ASSERT_NE(at, std::string::npos) << log;
    // The time stamp of each following line is 20 characters long.
    const std::string rest = log.substr(at + lines.size());
    EXPECT_EQ(rest.substr(20, 30), "       S = 55, M = 69, C = 50\n");
    EXPECT_NE(rest.find("       CSV = " + source + "\n"), std::string::npos);
    EXPECT_NE(rest.find("       RPK = /proc/self/fd/"), std::string::npos);
}

TEST_F(SaveOperationsTest, ACsvFileIsConvertedWithTheGivenLanguage)
{
    InstallConverter(kFakeConverter, true);
    const std::string source = WriteSource("items.csv", "a,b\r\n");
    CaptureConsole();
    EXPECT_EQ(ops.SaveCsvRpk(source, '2'), kResultSuccess);
    EXPECT_EQ(Console(), "Prepairing RPK file.\n");
    // "a,b" CR LF and the pad byte: 0x61 + 0x2C + 0x62 + 0x0D + 0x0A = 0x106.
    EXPECT_EQ(SavedPackage(),
              FakePackage(StampedFakeHeader(std::string("\x06\x01", 2), std::string("\x06\x00\x00\x00", 4)) +
                          std::string("a,b\r\n\0", 6)));
    const std::vector<std::string> calls = ConverterCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1], "QueryInfo 6 50 0");
    EXPECT_EQ(calls[2].substr(0, 12 + source.size()), "CnvCsvToTq3 " + source);
    EXPECT_TRUE(Entries(TempFolder()).empty());
    EXPECT_TRUE(Logged("Enter - SaveCsvRpk.(" + source + ")"));
    EXPECT_TRUE(Logged("Exit - SaveCsvRpk (lResult = -1)"));

    // Without a build nothing is prepared, so nothing is announced.
    Reset();
    CaptureConsole();
    EXPECT_EQ(ops.SaveCsvRpk(source, 0), 115);
    EXPECT_EQ(Console(), "");
    EXPECT_TRUE(Entries(TempFolder()).empty());
    EXPECT_TRUE(Logged("Exit - SaveCsvRpk (lResult = 115)"));
}

TEST_F(SaveOperationsTest, ThePrinterAndTheFileAreCheckedBeforeAnythingIsBuilt)
{
    InstallConverter(kFakeConverter, true);
    const std::string bin = WriteSource("label.bin", "abcd");
    const std::string csv = WriteSource("items.csv", "abcd");
    const std::string tq3 = WriteFile("form.tq3", Tq3File(HeaderSpec{}));
    const std::string other = WriteSource("label.txt", "abcd");
    const struct {
        const char* what;
        std::function<ResultCode()> call;
        ResultCode result;
    } cases[] = {
        {"bin missing", [&] { return ops.SaveBinRpk(FilesFolder() + "none.bin"); }, 108},
        {"bin named .txt", [&] { return ops.SaveBinRpk(other); }, 106},
        {"csv missing", [&] { return ops.SaveCsvRpk(FilesFolder() + "none.csv", 0); }, 108},
        {"csv named .txt", [&] { return ops.SaveCsvRpk(other, 0); }, 106},
        {"tq3 named .txt", [&] { return ops.SaveTq3Rpk(other); }, 106},
        // A printer whose model has no save operations: series '5' model '3'.
        {"bin on 5/3", [&] { return SetPrinterCodes(status, '5', '3'), ops.SaveBinRpk(bin); }, 117},
        {"csv on 5/3", [&] { return SetPrinterCodes(status, '5', '3'), ops.SaveCsvRpk(csv, 0); }, 117},
        {"tq3 on 5/3", [&] { return SetPrinterCodes(status, '5', '3'), ops.SaveTq3Rpk(tq3); }, 117},
        // A printer that is not idle.
        {"bin while busy", [&] { return status.state = 0x3001, ops.SaveBinRpk(bin); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Root().Path() + "/converter.log");
        SetPrinterCodes(status, '7', 'E');
        status.state = 0;
        status.cacheValid = false;
        CaptureConsole();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(Console(), "");
        EXPECT_TRUE(ConverterCalls().empty());
        EXPECT_TRUE(Entries(TempFolder()).empty());
    }
    EXPECT_EQ(Entries(ProgramFolder()), std::vector<std::string>{"ConvertDlls"});
    EXPECT_TRUE(Entries(WorkingFolder()).empty());
}

TEST_F(SaveOperationsTest, ATemplateFileIsPackedByTheProgramWhenNoBuildIsThere)
{
    HeaderSpec h;
    h.dataSize = 6;
    const std::string tq3 = Tq3File(h);
    const std::string source = WriteFile("form.TQ3", tq3);
    CaptureConsole();
    EXPECT_EQ(ops.SaveTq3Rpk(source), kResultSuccess);
    EXPECT_EQ(Console(), "Prepairing RPK file.\n");
    EXPECT_EQ(SavedPackage(), kPreamble + "HX-5170K" + std::string(2, '\0') + kLeadIn + Header(h) +
                                  std::string("\x06\x00\x00\x00\x01\x02\x03\x04\x05\x06", 10));
    EXPECT_EQ(ReadBack(source), tq3);
    EXPECT_TRUE(Entries(TempFolder()).empty());
    EXPECT_TRUE(Logged("*ERR - Failed to load conversion DLL. Instead, add a RPK header internally."));
    EXPECT_TRUE(Logged("       S = 55, M = 69, C = 0"));
    EXPECT_TRUE(Logged("       TQ3 = " + source));
    EXPECT_TRUE(Logged("Exit - TQ3_to_RPK.(lResult = -1)"));
    EXPECT_TRUE(Logged("Exit - SaveTq3Rpk.(lResult = -1)"));
    EXPECT_EQ(status.clears, 0);
}

TEST_F(SaveOperationsTest, ATemplateFileIsPackedByTheBuildWhenOneIsThere)
{
    HeaderSpec wide;
    wide.dataSize = 6;
    HeaderSpec small;
    small.headSize = 0x40;
    small.dataSize = 2;
    const std::string ownPackage = kPreamble + "HX-5170K" + std::string(2, '\0') + kLeadIn + Header(small) +
                                   std::string("\x02\x00\x00\x00\x01\x02", 6);
    const struct {
        const char* what;
        const char* build;
        const char* variable;
        std::string tq3;
        ResultCode result;
        std::string package; // "" when none is saved; "FAKEPKG" marks the build's packer
        size_t calls;
    } cases[] = {
        {"128-byte header", kFakeConverter, nullptr, Tq3File(wide), kResultSuccess, FakePackage(Tq3File(wide)), 3},
        // The build's packer reads 128-byte headers only.
        {"64-byte header", kFakeConverter, nullptr, Tq3File(small), kResultSuccess, ownPackage, 0},
        // A build that lacks an export is no build: the program packs.
        {"a build without another export", kFakeConverterWithoutLyf, nullptr, Tq3File(small), kResultSuccess,
         ownPackage, 0},
        {"a build without the bin conversion", kFakeConverterWithoutBin, nullptr, Tq3File(wide), kResultSuccess,
         FakePackage(Tq3File(wide)), 3},
        {"Initialize answers 0", kFakeConverter, "FAKE_CNV_INIT", Tq3File(wide), 115, "", 1},
        {"the packing answers 0", kFakeConverter, "FAKE_CNV_PACK", Tq3File(wide), 206, "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        InstallConverter(c.build, true);
        if (c.variable != nullptr) setenv(c.variable, "0", 1);
        const std::string source = WriteFile("form.tq3", c.tq3);
        EXPECT_EQ(ops.SaveTq3Rpk(source), c.result);
        if (c.package.empty()) {
            EXPECT_TRUE(Entries(WorkingFolder()).empty());
        } else {
            EXPECT_EQ(SavedPackage(), c.package);
        }
        const std::vector<std::string> calls = ConverterCalls();
        ASSERT_EQ(calls.size(), c.calls);
        if (c.calls == 3) {
            EXPECT_EQ(calls[1], "QueryInfo 6 48 0");
            EXPECT_EQ(calls[2].substr(0, 12 + source.size() + 1), "CnvTq3ToRpk " + source + " ");
        }
        EXPECT_EQ(ReadBack(source), c.tq3); // nothing is stamped into it
        EXPECT_TRUE(Entries(TempFolder()).empty());
        EXPECT_TRUE(Logged("Exit - SaveTq3Rpk.(lResult = " + std::to_string(c.result) + ")"));
    }
}

TEST_F(SaveOperationsTest, ATemplateFileMustBeOneForThisPrinter)
{
    HeaderSpec otherPrinter;
    otherPrinter.series = '5';
    otherPrinter.model = '8';
    std::string badHeader = Tq3File(HeaderSpec{});
    badHeader[1] = '\x41';
    const struct {
        const char* what;
        std::string file; // name under the files folder
        std::string bytes;
        std::function<void(FakeStatus&)> arrange;
        ResultCode result;
        std::vector<std::string> lines;
        int clears;
    } cases[] = {
        {"missing", "none.tq3", "", nullptr, 108, {"*ERR - Failed to check existance of TQ3. 6c"}, 0},
        {"another extension",
         "form.tqz",
         Tq3File(HeaderSpec{}),
         nullptr,
         106,
         {"*ERR - Failed to verify the TQ3 extension (.tqz). 6a"},
         0},
        {"a bad header", "form.tq3", badHeader, nullptr, 110, {"*ERR - Failed to validate TQ3 Header. 6e"}, 1},
        {"another printer's file",
         "form.tq3",
         Tq3File(otherPrinter),
         nullptr,
         111,
         {"*ERR - Failed to verify model/series codes in TQ3. 6f", "       DEV: S=55, M=69", "       TQ3: S=53, M=56"},
         0},
        {"no device name",
         "form.tq3",
         Tq3File(HeaderSpec{}),
         [](FakeStatus& s) {
             s.answers["QueryDeviceName"] = {300, ""};
         },
         300,
         {"*ERR - Failed to QueryDeviceName. 12c"},
         0},
        // The device check reads the codes once; the operation's own query fails.
        {"no codes",
         "form.tq3",
         Tq3File(HeaderSpec{}),
         [](FakeStatus& s) {
             s.intercept = [calls = 0](const std::string& query) mutable -> std::optional<int32_t> {
                 if (query == "QuerySeriesAndModelCode" && calls++ >= 1) return 300;
                 return std::nullopt;
             };
         },
         300,
         {"*ERR - Failed to QuerySeriesAndModelCode. 12c"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        FakeStatus scripted(&wire, &clock);
        if (c.arrange) c.arrange(scripted);
        ops.SetPortInstances(&dataPort, &firmwarePort, &scripted, &vireon, &console);
        const std::string path = c.bytes.empty() ? FilesFolder() + c.file : WriteFile(c.file, c.bytes);
        CaptureConsole();
        EXPECT_EQ(ops.SaveTq3Rpk(path), c.result);
        EXPECT_EQ(Console(), "");
        for (const std::string& line : c.lines) EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
        EXPECT_EQ(scripted.clears, c.clears);
        EXPECT_TRUE(Entries(TempFolder()).empty());
        EXPECT_EQ(Entries(ProgramFolder()), std::vector<std::string>{});
        EXPECT_TRUE(Entries(WorkingFolder()).empty());
        Connect();
    }
}

TEST_F(SaveOperationsTest, APackageBuiltInTheWorkingFolderLeavesOnlyTheSavedFile)
{
    setenv("TMPDIR", WorkingFolder().c_str(), 1);
    const std::string bin = WriteSource("label.bin", "abcd");
    const std::string csv = WriteSource("items.csv", "abcd");
    const std::string tq3 = WriteFile("form.tq3", Tq3File(HeaderSpec{}));
    const struct {
        const char* what;
        std::function<ResultCode()> call;
        const char* saved;
        const char* end;
    } cases[] = {
        {"bin", [&] { return ops.SaveBinRpk(bin); }, "label.rpk", "End - SaveBinRpk (lResult = -1)"},
        {"csv", [&] { return ops.SaveCsvRpk(csv, 0); }, "items.rpk", "Exit - SaveCsvRpk (lResult = -1)"},
        {"tq3", [&] { return ops.SaveTq3Rpk(tq3); }, "form.rpk", "Exit - SaveTq3Rpk.(lResult = -1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        InstallConverter(kFakeConverter, true);
        EXPECT_EQ(c.call(), kResultSuccess);
        // Only the package under the source's name: the temporary one beside it is gone.
        EXPECT_EQ(Entries(WorkingFolder()), std::vector<std::string>{c.saved});
        EXPECT_EQ(ops.SavedFilePath(), WorkingFolder() + c.saved);
        EXPECT_EQ(SavedPackage().substr(42, 7), "FAKEPKG");
        EXPECT_TRUE(Logged(c.end)) << Log();
    }
}

TEST_F(SaveOperationsTest, ASavedPackageReplacesTheFileOfItsNameWholeWithTheUsersMode)
{
    InstallConverter(kFakeConverter, true);
    const std::string bin = WriteSource("label.bin", "abcd");
    Root().WriteFile(WorkingFolder() + "label.rpk", std::string(5000, 'o'));
    ASSERT_EQ(chmod((WorkingFolder() + "label.rpk").c_str(), 0600), 0);
    for (const mode_t mask : {022, 077, 002}) {
        SCOPED_TRACE(mask);
        const mode_t before = umask(mask);
        EXPECT_EQ(ops.SaveRpk(bin, 0), kResultSuccess);
        umask(before);
        EXPECT_EQ(Entries(WorkingFolder()), std::vector<std::string>{"label.rpk"});
        EXPECT_EQ(SavedPackage().substr(42, 7), "FAKEPKG");
        struct stat st {};
        ASSERT_EQ(stat((WorkingFolder() + "label.rpk").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
}

TEST_F(SaveOperationsTest, APackageThatCannotBeCopiedIsNotLeftBehind)
{
    // The working folder is gone: the program packs, the copy fails.
    const std::string tq3 = WriteFile("form.tq3", Tq3File(HeaderSpec{}));
    const std::string gone = Root().Path() + "/gone/";
    SetWorkingFolderForTesting(&gone);
    EXPECT_EQ(ops.SaveTq3Rpk(tq3), 0);
    EXPECT_TRUE(ops.SavedFilePath().empty());
    EXPECT_TRUE(Entries(TempFolder()).empty());
    EXPECT_FALSE(std::filesystem::exists(gone));
}

// Another user of a temporary folder without the sticky bit replaces the run's
// temporary entries with links to files of theirs while the build converts: the
// build writes and the program reads only the run's own files, and the saved
// package is the one made of the source.
TEST_F(SaveOperationsTest, TemporaryFilesAreReachedOnlyThroughTheRunsOwnFolder)
{
    const std::string victim = Root().Path() + "/victim";
    HeaderSpec wide;
    wide.dataSize = 6;
    const std::string tq3 = WriteFile("form.tq3", Tq3File(wide));
    const std::string bin = WriteSource("label.bin", "\x01\x02\x03");
    const struct {
        const char* what;
        std::function<ResultCode()> call;
        std::string package;
    } cases[] = {
        {"a template file", [&] { return ops.SaveTq3Rpk(tq3); }, FakePackage(Tq3File(wide))},
        {"a bin file", [&] { return ops.SaveBinRpk(bin); },
         FakePackage(StampedFakeHeader(std::string("\x06\x00", 2), std::string("\x04\x00\x00\x00", 4)) +
                     std::string("\x01\x02\x03\x00", 4))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        std::filesystem::remove_all(victim);
        std::filesystem::create_directories(victim);
        for (const std::string& name : Entries(TempFolder())) std::filesystem::remove_all(TempFolder() + name);
        InstallConverter(kFakeConverter, true);
        setenv("FAKE_CNV_SWAP", victim.c_str(), 1);
        const ResultCode result = c.call();
        unsetenv("FAKE_CNV_SWAP");
        EXPECT_EQ(result, kResultSuccess);
        EXPECT_EQ(SavedPackage(), c.package);
        size_t planted = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(victim)) {
            if (!e.is_regular_file()) continue;
            ++planted;
            EXPECT_EQ(ReadBack(e.path().string()), "victim's file") << e.path();
        }
        EXPECT_GT(planted, 0u) << "the build found no temporary entry to replace";
    }
}

TEST_F(SaveOperationsTest, TheConversionHandsOutThePackagePathBeforeItConverts)
{
    const std::string csv = WriteSource("items.csv", "abc");
    const std::string txt = WriteSource("items.txt", "abc");
    const struct {
        const char* what;
        std::string source;
        std::function<void()> arrange;
        ResultCode result;
        bool packageSet;
        int clears;
    } cases[] = {
        {"converted", csv, [&] { InstallConverter(kFakeConverter, true); }, kResultSuccess, true, 0},
        {"no build", csv, nullptr, 115, true, 1},
        {"another extension", txt, nullptr, 106, true, 1},
        {"missing source", FilesFolder() + "none.csv", nullptr, 109, false, 1},
        {"no codes", csv, [&] { status.blockReadResults = {302}; }, 302, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        if (c.arrange) c.arrange();
        platform::PrivateTempFolder work;
        std::string package;
        EXPECT_EQ(ops.ConvertFileToRPKFile(c.source, &work, &package, 0), c.result);
        EXPECT_EQ(!package.empty(), c.packageSet);
        EXPECT_EQ(!work.Empty(), c.packageSet);
        if (c.packageSet) {
            // In the run's own folder, the caller's to remove whatever the result.
            EXPECT_EQ(package, work.PathOf("items.rpk"));
            EXPECT_EQ(work.Location().rfind(TempFolder() + "beb", 0), 0u);
            EXPECT_EQ(Entries(TempFolder()), std::vector<std::string>{work.Location().substr(TempFolder().size())});
            EXPECT_TRUE(work.Remove());
        }
        EXPECT_TRUE(Entries(TempFolder()).empty());
        EXPECT_EQ(status.clears, c.clears);
        EXPECT_TRUE(Logged("End - ConvertFileToRPKFile (lResult = " + std::to_string(c.result) + ")"));
    }
}

} // namespace

namespace {

class RealConverterTest : public SaveTest {
protected:
    static void SetUpTestSuite()
    {
        // The build lists the fonts through fontconfig, whose caches live as long as
        // the process. Unloading the build would unload fontconfig too and leave the
        // leak checker with caches it can no longer name, and so not suppress.
        static const platform::SharedLibrary fontconfig("libfontconfig.so.1", platform::SharedLibrary::Lifetime::Stay);
    }

    void SetUp() override
    {
        SaveTest::SetUp();
        const std::string build = std::string(ZENTAG_BIN_DIR) + "/ConvertDlls/qtrn4537.so";
        ASSERT_TRUE(std::filesystem::exists(build)) << build;
        InstallConverter(build, true);
    }

    // The build's package of one template: the preamble, "HX-5170K", its 0 byte and
    // a pad byte (42 + 8 + 1 is odd), the lead-in, the header, the size, the body.
    static std::string BuildPackage(const std::string& header, const std::string& size, const std::string& body)
    {
        return kPreamble + "HX-5170K" + std::string(2, '\0') + kLeadIn + header + size + body;
    }
};

TEST_F(RealConverterTest, ABinFileIsSavedAsACsvTypedTemplateForThePrinter)
{
    const std::string source = WriteSource("label.bin", "\x10\x20\x30\x40\x50\x60");
    EXPECT_EQ(ops.SaveRpk(source, 0), kResultSuccess);

    // 90 80, series '7', model 'E', country '0', 0, type 0x0200 (stamped over the
    // build's 0x0B00), zeros, the body's sum 0x150, its size 6, the file's time,
    // zeros, the title "label", no database title, zeros.
    std::string header(128, '\0');
    header.replace(0, 8, std::string("\x90\x80\x37\x45\x30\x00\x00\x02", 8));
    header.replace(14, 6, std::string("\x50\x01\x06\x00\x00\x00", 6));
    header.replace(20, 8, kSourceTimeBytes);
    header.replace(32, 5, "label");
    EXPECT_EQ(SavedPackage(), BuildPackage(header, std::string("\x06\x00\x00\x00", 4), "\x10\x20\x30\x40\x50\x60"));
    EXPECT_TRUE(Entries(TempFolder()).empty());
}

TEST_F(RealConverterTest, ATemplateFileIsPackedAsItIs)
{
    HeaderSpec h;
    h.dataSize = 10;
    const std::string source = WriteFile("form.tq3", Tq3File(h));
    EXPECT_EQ(ops.SaveRpk(source, 0), kResultSuccess);
    EXPECT_EQ(SavedPackage(),
              BuildPackage(Header(h), std::string("\x0A\x00\x00\x00", 4), "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A"));
    EXPECT_TRUE(Logged("TQ3_to_RPK Succeeded."));
    EXPECT_TRUE(Entries(TempFolder()).empty());
}

TEST_F(RealConverterTest, ACsvDatabaseIsSavedForThePrinter)
{
    const std::string source = WriteSource("items.csv", "a,b\n1,2\n");
    EXPECT_EQ(ops.SaveRpk(source, 0), kResultSuccess);
    std::string package = SavedPackage();
    ASSERT_EQ(package.size(), 248u);

    // The body holds the time of the conversion at its bytes 6-13 (package offset
    // 198), and the header's checksum covers them: the checksum must be the body's
    // sum, and both are left out of the comparison.
    unsigned sum = 0;
    for (size_t i = 192; i < package.size(); ++i) sum += static_cast<uint8_t>(package[i]);
    EXPECT_EQ(static_cast<uint8_t>(package[74]) | (static_cast<uint8_t>(package[75]) << 8), sum & 0xFFFF);
    package.replace(74, 2, std::string(2, '\0'));
    package.replace(198, 8, std::string(8, '\0'));

    // Type 0x0200, body size 56, the file's time, the title "items".
    std::string header(128, '\0');
    header.replace(0, 8, std::string("\x90\x80\x37\x45\x30\x00\x00\x02", 8));
    header.replace(16, 4, std::string("\x38\x00\x00\x00", 4));
    header.replace(20, 8, kSourceTimeBytes);
    header.replace(32, 5, "items");
    // Code page 1252, 2 lines, 2 fields, the time, an index of 16 bytes (keys a and
    // 1 at the record offsets 0 and 5), the records, the title "items" in UTF-16.
    const std::string body = std::string("\xE4\x04\x02\x00\x02\x00", 6) + std::string(8, '\0') +
                             std::string("\x10\x00\x00\x00", 4) + std::string("a\x09\x00\x00\x00\x00\x0E\xF7", 8) +
                             std::string("1\x09\x05\x00\x00\x00\x0E\xF7", 8) +
                             "a\x09"
                             "b\x0E\xF7"
                             "1\x09"
                             "2\x0E\xF7" +
                             std::string(
                                 "\x05\x00"
                                 "i\x00"
                                 "t\x00"
                                 "e\x00"
                                 "m\x00"
                                 "s\x00",
                                 12);
    EXPECT_EQ(package, BuildPackage(header, std::string("\x38\x00\x00\x00", 4), body));
    EXPECT_TRUE(Entries(TempFolder()).empty());
}

} // namespace
