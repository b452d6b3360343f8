// A CSV database converted by the printer's converter build into a temporary
// package and sent as one: the real build for the whole way, the stand-in build for
// the failures, and the temporary folder empty afterwards on every path.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "MultiSendFixture.h"

namespace {

// Sets one of the stand-in build's answers for the scope (none for a null name).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (name_ != nullptr) setenv(name_, value, 1);
    }
    ~ScopedEnv()
    {
        if (name_ != nullptr) unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
};

using SendCsvTest = MultiSendTest;

TEST_F(SendCsvTest, DatabaseIsConvertedAndSentAsOnePackage)
{
    InstallRealConverter();
    const std::string path = WriteSource("items.csv", "a,b\n1,2\n");

    CaptureConsole();
    EXPECT_EQ(ops.SendCsv(path, 0), -1);
    EXPECT_EQ(Console(),
              "Transferring items.csv\nWaiting for receiving completion items.csv\n"
              "Waiting for writing completion items.csv\nVerifying items.csv\n");

    // Raster mode, the build's package of one template stamped for the printer
    // (series '7', model 'E', the CSV type word), leaving raster mode.
    ASSERT_EQ(firmwarePort.writes.size(), 3u);
    EXPECT_EQ(firmwarePort.writes[0], kRasterMode);
    EXPECT_EQ(firmwarePort.writes[2], kLeaveRasterMode);
    const std::string package(firmwarePort.writes[1].begin(), firmwarePort.writes[1].end());
    EXPECT_EQ(package.substr(0, 60), kPreamble + "HX-5170K" + std::string(2, '\0') + kLeadIn);
    EXPECT_EQ(package.substr(60, 8), std::string("\x90\x80\x37\x45\x30\x00\x00\x02", 8));
    EXPECT_EQ(storing.storedTitles.size(), 1u);

    EXPECT_TRUE(Logged("Enter - SendCsv.(" + path + ")"));
    EXPECT_TRUE(Logged("Exit - SendRpk.(lResult = -1)"));
    EXPECT_TRUE(Logged("Exit - SendCsv (lResult = -1)"));
    EXPECT_EQ(printer.clears, 0);
    EXPECT_TRUE(Entries(TempFolder()).empty()) << ::testing::PrintToString(Entries(TempFolder()));
}

TEST_F(SendCsvTest, FailuresLeaveNoPackageBehind)
{
    const struct {
        const char* name;
        const char* fileName; // null: no file
        bool converter;
        const char* answer; // the stand-in build's answer that fails (set to 0); null: none
        int32_t state;
        ResultCode expected;
        const char* line; // null: none checked
    } cases[] = {
        {"missing file", nullptr, true, nullptr, 0, 108, nullptr},
        {"printer busy", "items.csv", true, nullptr, 0x3001, 0, "   Printer status is not Idle. 3001"},
        {"not a csv name", "items.txt", true, nullptr, 0, 106, "*ERR - Failed to verify the csv extension (%s). 6a"},
        {"no converter build", "items.csv", false, nullptr, 0, 115, nullptr},
        {"conversion refused", "items.csv", true, "FAKE_CNV_CONVERT", 0, 206,
         "Error: Failed to run CnvCsvToTq3, error code:0."},
        {"packing refused", "items.csv", true, "FAKE_CNV_PACK", 0, 206, nullptr},
        // The stand-in's package is not one the program can read.
        {"unreadable package", "items.csv", true, nullptr, 0, 110, "*ERR - Failed to analyze RPK."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(ProgramFolder() + "ConvertDlls");
        if (c.converter) InstallConverter(kFakeConverter, true);
        const ScopedEnv answer(c.answer, "0");
        printer.state = c.state;
        printer.clears = 0;
        printer.cacheValid = false;
        ClearLog();
        const std::string path =
            c.fileName != nullptr ? WriteSource(c.fileName, "a,b\n1,2\n") : FilesFolder() + "missing.csv";

        EXPECT_EQ(ops.SendCsv(path, 0), c.expected);

        if (c.line != nullptr) {
            std::string line = c.line;
            const size_t at = line.find("%s");
            if (at != std::string::npos) line.replace(at, 2, path);
            EXPECT_TRUE(Logged(line)) << line;
        }
        EXPECT_TRUE(Logged("Exit - SendCsv (lResult = " + std::to_string(c.expected) + ")"));
        EXPECT_GE(printer.clears, 1);
        EXPECT_TRUE(firmwarePort.writes.empty());
        EXPECT_TRUE(Entries(TempFolder()).empty()) << ::testing::PrintToString(Entries(TempFolder()));
    }
}

// Main always passes 0 (the user's locale decides); any other language reaches the
// build unchanged.
TEST_F(SendCsvTest, LanguageIsHandedToTheConverter)
{
    InstallConverter(kFakeConverter, true);
    const std::string path = WriteSource("items.csv", "a,b\n1,2\n");
    ops.SendCsv(path, '2');
    const std::vector<std::string> calls = ConverterCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "QueryInfo 6 50 0"), calls.end())
        << ::testing::PrintToString(calls);
}

} // namespace
