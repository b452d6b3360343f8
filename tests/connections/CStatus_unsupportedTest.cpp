// The unsupported status object refuses everything and touches nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connections/CStatus_unsupported.h"

namespace {

// One table drives every call, then the checks after the loop confirm that none of the caller's
// variables changed, so a call that wrote through a pointer fails even if its return code matches.
TEST(UnsupportedStatusTest, RefusesEverythingAndTouchesNothing)
{
    // Built with no setup, so each row checks the object's behaviour straight from construction.
    CStatus_unsupported status;
    // Each variable starts at a distinct non-default value so that any write shows up in the final
    // checks; for example, state must still read 77.
    int32_t state = 77;
    std::string text = "kept";
    // Only block[0] is set to 0x5A and the other 31 bytes are zero-initialised, so the final check
    // covers only that first byte.
    uint8_t block[32] = {0x5A};
    // bytes is passed to both QueryMemory and ReadBuffer, so either call writing to it would
    // change the expected 12.
    uint32_t bytes = 12;
    int number = 5;
    // names is given as both list arguments of the certificate queries, so one comparison covers
    // both.
    std::vector<std::string> names{"n"};
    // Each row holds a label for failure output, the expected return value (0, 105 or 107, as
    // listed per call) and a lambda that captures the locals by reference.
    const struct {
        const char* name;
        int32_t result;
        // std::function lets lambdas of different closure types sit in one array.
        std::function<int32_t()> call;
    } cases[] = {
        {"QueryStatus", 0, [&] { return status.QueryStatus(&state); }},
        {"QueryTrStatus", 0, [&] { return status.QueryTrStatus(block); }},
        {"QueryMediaInfo", 0, [&] { return status.QueryMediaInfo(nullptr); }},
        {"QuerySeriesAndModelCode", 0, [&] { return status.QuerySeriesAndModelCode(nullptr, nullptr); }},
        {"QueryFontList", 0, [&] { return status.QueryFontList(nullptr); }},
        {"QueryTq3Headers", 0, [&] { return status.QueryTq3Headers(nullptr); }},
        {"QueryCountryCode", 0, [&] { return status.QueryCountryCode(&text); }},
        {"QueryDeviceName", 0, [&] { return status.QueryDeviceName(&text); }},
        {"QueryFirmwareVersion", 0, [&] { return status.QueryFirmwareVersion(&text); }},
        {"QueryFirmwareVersionFromTq3", 0, [&] { return status.QueryFirmwareVersionFromTq3(&text); }},
        {"QueryMDMDirectMode", 0, [&] { return status.QueryMDMDirectMode(&text); }},
        {"QueryMDMServerName", 0, [&] { return status.QueryMDMServerName(&text); }},
        {"QueryMDMServerPort", 0, [&] { return status.QueryMDMServerPort(&text); }},
        {"QuerySntpServerState", 0, [&] { return status.QuerySntpServerState(&text); }},
        {"QueryMDMModeState", 0, [&] { return status.QueryMDMModeState(&text); }},
        {"QueryMDMCommunicationState", 0, [&] { return status.QueryMDMCommunicationState(&text); }},
        {"QueryTotalPageCount", 0, [&] { return status.QueryTotalPageCount(&text); }},
        {"QueryNodeName", 0, [&] { return status.QueryNodeName(&text); }},
        {"QueryFontSupportStatus", 0, [&] { return status.QueryFontSupportStatus(block); }},
        {"QueryMemory", 0, [&] { return status.QueryMemory(&bytes, 1); }},
        {"ReadBuffer", 0, [&] { return status.ReadBuffer(block, &bytes); }},
        {"ReadFileStatusInfo", 0, [&] { return status.ReadFileStatusInfo(block, 10); }},
        {"ReadFileStatusInfoDefault", 0, [&] { return status.ReadFileStatusInfoDefault(block); }},
        {"QueryClientCertificates", 107, [&] { return status.QueryClientCertificates(&number, &names, &names); }},
        {"QueryCaCertificates", 107, [&] { return status.QueryCaCertificates(&number, &names, &names); }},
        {"RemoveClientCertificate", 107, [&] { return status.RemoveClientCertificate("*"); }},
        {"RemoveCaCertificate", 107, [&] { return status.RemoveCaCertificate("1"); }},
        {"QueryClientCertificateStatus", 107, [&] { return status.QueryClientCertificateStatus(&number); }},
        {"QueryCaCertificateStatus", 107, [&] { return status.QueryCaCertificateStatus(&number); }},
        {"QueryHttpSupport", 107, [&] { return status.QueryHttpSupport(&number); }},
        {"QueryHttpLoginMode", 107, [&] { return status.QueryHttpLoginMode(&number); }},
        {"IsSnmpLibReady", 105, [&] { return status.IsSnmpLibReady(); }},
        {"QueryHrPrinterStatus", 0, [&] { return status.QueryHrPrinterStatus(&number); }},
        {"CertificateSupport", 107, [&] { return status.CertificateSupport(); }},
    };
    // EXPECT_EQ does not stop the test, so every mismatching row is reported in one run, each
    // tagged with its name.
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.result) << c.name;
    // Called after the queries and before the checks, so any change it made to the caller's
    // variables would also fail them.
    status.ClearStatusCache();
    EXPECT_EQ(state, 77);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(block[0], 0x5A);
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(names, std::vector<std::string>{"n"});
}

} // namespace
