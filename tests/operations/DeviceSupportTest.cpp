// The device check, the tables of supported printers and of unsupported operations,
// the operation groups and the index check of the removals.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OperationsFixture.h"
#include "operations/DeviceSupport.h"

namespace {

using DeviceSupportTest = OperationsTest;

// Collects every operation name the rules refuse for a printer; an empty set means every operation
// is allowed.
std::set<std::string> RefusedOperations(char series, char model)
{
    std::set<std::string> refused;
    for (const char* name : AllOperationNames()) {
        if (!IsSupportedFunction(series, model, name)) refused.insert(name);
    }
    return refused;
}

const std::set<std::string> kFonts = {"SendFont", "RemoveFont", "GetFonts"};
const std::set<std::string> kCertificates = {"SendClientCertificate",   "SendCaCertificate",
                                             "GetClientCertificates",   "GetCaCertificates",
                                             "RemoveClientCertificate", "RemoveCaCertificate"};
const std::set<std::string> kSaves = {"SaveTq3Rpk", "SaveCsvRpk", "SaveBinRpk"};

// Union of the given sets, used to write each printer's refusals as groups plus extras.
std::set<std::string> Join(std::initializer_list<std::set<std::string>> parts)
{
    std::set<std::string> all;
    for (const auto& p : parts) all.insert(p.begin(), p.end());
    return all;
}

// The status is read first. Result 303 becomes 300 and 301 stays 301, each logged in hex (0x12F =
// 303, 0x12D = 301). A non-idle state returns 0 and never asks for the codes. A failed code read
// returns its own code, logged as 0x130 = 304. An unknown printer gives 105 and logs its codes in
// hex ('4' = 0x34, 'B' = 0x42). A refused operation gives 117. Every result other than -1 clears
// the cache exactly once.
TEST_F(DeviceSupportTest, DeviceCheckOutcomes)
{
    const struct {
        const char* name;
        int32_t statusResult;
        int32_t state;
        int32_t codesResult;
        char series;
        char model;
        const char* operation;
        ResultCode expected;
        const char* line; // a line the log must hold
        bool asksCodes;
    } cases[] = {
        {"idle supported printer", -1, 0, -1, '5', '8', "SendRpk", -1, "   Succeeded.", true},
        {"status read timed out", 303, 0, -1, '5', '8', "SendRpk", 300, "   Failed to QueryStatus 12f", false},
        {"status read failed", 301, 0, -1, '5', '8', "SendRpk", 301, "   Failed to QueryStatus 12d", false},
        {"printer not idle", -1, 0x3001, -1, '5', '8', "GetMedia", 0, "   Printer status is not Idle. 3001", false},
        {"codes not read", -1, 0, 304, '5', '8', "GetMedia", 304, "*ERR - Failed to QuerySeriesAndModelCode. 130",
         true},
        {"model between k and m", -1, 0, -1, '5', 'l', "GetMedia", 105,
         "   GetMedia - Considered as Unsupported Device.", true},
        {"model B of series 4", -1, 0, -1, '4', 'B', "GetMedia", 105, "   Series Code = 34, Model Code = 42,", true},
        {"refused operation", -1, 0, -1, '5', 'E', "GetCountryCode", 117,
         "   GetCountryCode - Considered as Unsupported Function.", true},
        {"package send on 4/8", -1, 0, -1, '4', '8', "SendRpk", 117, "   Series Code = 34, Model Code = 38,", true},
        {"media on 4/8", -1, 0, -1, '4', '8', "GetMedia", -1, "   CheckStatusAndSupportedDevice End", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        testsupport::FakeStatus printer;
        BlockOnly(printer);
        printer.state = c.state;
        printer.SetCodes(c.series, c.model);
        // The status read and the code read fail on their own.
        printer.intercept = [&c](const std::string& query) -> std::optional<int32_t> {
            if (query == "QueryStatus" && c.statusResult != -1) return c.statusResult;
            if (query == "QuerySeriesAndModelCode" && c.codesResult != -1) return c.codesResult;
            return std::nullopt;
        };
        EXPECT_EQ(CheckStatusAndSupportedDevice(&printer, c.operation), c.expected);
        EXPECT_TRUE(Logged(std::string("   CheckStatusAndSupportedDevice Start - ") + c.operation)) << Log();
        EXPECT_TRUE(Logged(c.line)) << Log();
        EXPECT_TRUE(Logged("   CheckStatusAndSupportedDevice End")) << Log();
        EXPECT_EQ(printer.clears, c.expected == -1 ? 0 : 1);
        const bool askedCodes =
            std::find(printer.calls.begin(), printer.calls.end(), "QuerySeriesAndModelCode") != printer.calls.end();
        EXPECT_EQ(askedCodes, c.asksCodes);
    }
}

// The expected refusals per printer: series 4 model 8 refuses the most, and several printers
// refuse nothing.
TEST_F(DeviceSupportTest, RefusedOperationsOfSomePrinters)
{
    const struct {
        char series;
        char model;
        std::set<std::string> refused;
    } cases[] = {
        {'5', '8', {}},
        {'5', 'r', {}},
        {'6', 'G', {}},
        {'5', 'E', {"GetCountryCode"}},
        {'5', 'H', {"GetCountryCode"}},
        {'4', '8',
         Join(
             {kFonts,
              kCertificates,
              kSaves,
              {"SendBin", "SendRpk", "SendTq3", "SendTqz", "SendCsv", "GetCountryCode", "GetMDMStatus", "GetMemory"}})},
        {'4', 'A', Join({kFonts, kCertificates, {"GetCountryCode", "GetMDMStatus"}})},
        {'4', 'E', Join({kFonts, {"GetCountryCode", "GetMDMStatus"}})},
        {'5', '6', Join({kFonts, kCertificates, {"GetCountryCode", "GetMDMStatus", "GetMemory", "GetTotalPageCount"}})},
        {'5', 'D', Join({kCertificates, kSaves, {"GetCountryCode", "GetMDMStatus"}})},
        {'5', 'j', kCertificates},
        {'7', 'C', Join({kCertificates, {"GetTotalPageCount"}})},
        {'7', 'D', {"GetTotalPageCount"}},
        {'7', 'I', kCertificates},
        {'D', '6', kCertificates},
        {'D', '7', {"GetMDMStatus"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.series << "/" << c.model);
        EXPECT_TRUE(IsSupportedDevice(c.series, c.model));
        EXPECT_EQ(RefusedOperations(c.series, c.model), c.refused);
    }

    // On the model 8 of series 4 only these pass.
    std::set<std::string> passing;
    // Checks the complement: exactly seven operations pass on series 4 model 8.
    for (const char* name : AllOperationNames()) {
        if (IsSupportedFunction('4', '8', name)) passing.insert(name);
    }
    EXPECT_EQ(passing, (std::set<std::string>{"GetMedia", "GetDeviceName", "GetDeviceCode", "GetFirmwareVersion",
                                              "GetTotalPageCount", "ReadBuffer", "Restart"}));
}

TEST_F(DeviceSupportTest, UnsupportedPrintersAreNotUnsupportedOperations)
{
    const struct {
        char series;
        char model;
    } unsupported[] = {
        {'5', 'l'}, {'5', 'I'}, {'5', 'S'}, {'5', 's'}, {'5', '4'}, {'4', 'B'}, {'4', '7'},  {'6', 'B'},
        {'6', 'H'}, {'7', 'K'}, {'D', '1'}, {'D', '8'}, {'d', '2'}, {'8', 'E'}, {'5', '\0'}, {'\0', '\0'},
    };
    for (const auto& c : unsupported) {
        SCOPED_TRACE(testing::Message() << int(c.series) << "/" << int(c.model));
        EXPECT_FALSE(IsSupportedDevice(c.series, c.model));
        // The rules have nothing to say about a printer they do not know.
        EXPECT_TRUE(RefusedOperations(c.series, c.model).empty());
    }
}

// Each supported series and model pair must appear in exactly one rule row. Together with the
// reverse check below, this keeps the two tables in step.
TEST_F(DeviceSupportTest, EverySupportedPrinterHasExactlyOneRuleRow)
{
    size_t pairs = 0;
    for (const SupportedSeries& s : SupportedDevices()) {
        for (const char* m = s.models; *m != '\0'; ++m) {
            ++pairs;
            int rows = 0;
            for (const SupportRule& rule : SupportRules()) {
                if (rule.series == s.series && std::string(rule.models).find(*m) != std::string::npos) ++rows;
            }
            EXPECT_EQ(rows, 1) << s.series << "/" << *m;
        }
    }
    // 6 + 38 + 5 + 8 + 6 models in the table of supported printers.
    EXPECT_EQ(pairs, 63u);
    // And no rule row speaks of a printer outside that table.
    for (const SupportRule& rule : SupportRules()) {
        for (const char* m = rule.models; *m != '\0'; ++m) EXPECT_TRUE(IsSupportedDevice(rule.series, *m)) << *m;
    }
}

// Group membership needs an exact, case-sensitive name. A prefix, a trailing space, an empty
// string or null matches no group.
TEST_F(DeviceSupportTest, GroupsMatchExactNamesOnly)
{
    const struct {
        const char* name;
        bool font, certificate, save;
    } cases[] = {
        {"SendFont", true, false, false},
        {"RemoveFont", true, false, false},
        {"GetFonts", true, false, false},
        {"SendClientCertificate", false, true, false},
        {"RemoveCaCertificate", false, true, false},
        {"GetCaCertificates", false, true, false},
        {"SaveTq3Rpk", false, false, true},
        {"SaveBinRpk", false, false, true},
        {"SaveRpk", false, false, false},
        {"sendfont", false, false, false},
        {"SendFont ", false, false, false},
        {"GetFont", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFontFunction(c.name), c.font);
        EXPECT_EQ(IsCertificateFunction(c.name), c.certificate);
        EXPECT_EQ(IsSaveFunction(c.name), c.save);
    }
    EXPECT_FALSE(IsFontFunction(nullptr));
    EXPECT_FALSE(IsCertificateFunction(nullptr));
    EXPECT_FALSE(IsSaveFunction(nullptr));
}

// "*" or a run of ASCII decimal digits is valid when its value is 0-255, and leading zeros are
// allowed. A value too big for an int is logged as 2147483647. Signs, spaces, hex, letters, "**"
// and non-ASCII digits are refused without a log line.
TEST_F(DeviceSupportTest, IndexTexts)
{
    const struct {
        std::string text;
        bool valid;
        const char* line; // the log line, or null for none
    } cases[] = {
        {"*", true, nullptr},
        {"0", true, nullptr},
        {"255", true, nullptr},
        {"000255", true, nullptr},
        {"", true, nullptr}, // reads as 0; the callers refuse it themselves
        {"256", false, "*ERR - The index 256 >255 or <0."},
        {"2147483647", false, "*ERR - The index 2147483647 >255 or <0."},
        {"2147483648", false, "*ERR - The index 2147483647 >255 or <0."},
        {"99999999999", false, "*ERR - The index 2147483647 >255 or <0."},
        {std::string(400, '9'), false, "*ERR - The index 2147483647 >255 or <0."},
        {"-1", false, nullptr},
        {"1a", false, nullptr},
        {" 1", false, nullptr},
        {"1 ", false, nullptr},
        {"+1", false, nullptr},
        {"**", false, nullptr},
        {"0x1", false, nullptr},
        {"ZERO", false, nullptr},
        {"\xd9\xa1", false, nullptr}, // an Arabic-Indic digit one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        ClearLog();
        EXPECT_EQ(IsValidIndexText(c.text), c.valid);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << Log();
        } else {
            EXPECT_EQ(Log(), "");
        }
    }
}

} // namespace
