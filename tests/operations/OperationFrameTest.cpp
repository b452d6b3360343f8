// The frame of every operation: readiness (200 without traffic, the status object's
// own answer passed on, 114 only where accepted), where the device check runs, the
// status cache dropped only on failure, the start and end lines, and the frame of
// the steps that operations call.
#include <functional>
#include <string>
#include <vector>

#include "OperationsFixture.h"
#include "operations/OperationFrame.h"

namespace {

using OperationFrameTest = OperationsTest;

OperationFrameSpec Spec(DeviceCheck check = DeviceCheck::First, bool accept114 = false)
{
    OperationFrameSpec spec;
    spec.name = "GetMedia";
    spec.startLine = "Start - GetMedia";
    spec.endPrefix = "Exit - GetMedia (lResult=";
    spec.deviceCheck = check;
    spec.accept114 = accept114;
    return spec;
}

TEST_F(OperationFrameTest, MissingConnectionObjectsGive200WithoutAnyTraffic)
{
    testsupport::FakePort port;
    port.RefuseTransfers(301);
    testsupport::FakeStatus statusObject;
    BlockOnly(statusObject);
    const struct {
        const char* name;
        FrameObjects objects;
    } cases[] = {
        {"nothing set", {nullptr, nullptr, nullptr}},
        {"no data port", {nullptr, &port, &statusObject}},
        {"no firmware port", {&port, nullptr, &statusObject}},
        {"no status object", {&port, &port, nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        bool ran = false;
        EXPECT_EQ(RunOperationFrame(c.objects, Spec(), [&](OperationScope&) { return ran = true, -1; }), 200);
        EXPECT_FALSE(ran);
        EXPECT_TRUE(port.calls.empty());
        EXPECT_EQ(statusObject.readyCalls, 0); // not even asked whether it is ready
        EXPECT_FALSE(statusObject.Queried());
        EXPECT_TRUE(Logged("*ERR - SetPortInstances is not called."));
        EXPECT_TRUE(Logged("Exit - GetMedia (lResult=200)"));
    }
}

TEST_F(OperationFrameTest, ReadinessAnswersArePassedOnAnd114OnlyWhereAccepted)
{
    const FrameObjects objects{&dataPort, &firmwarePort, &status};
    const struct {
        int32_t ready;
        bool accept114;
        ResultCode expected; // -1: the operation went on to its steps
    } cases[] = {
        {-1, false, -1},  {-1, true, -1},    {114, false, 114}, {114, true, -1},
        {105, true, 105}, {300, false, 300}, {0, true, 0},      {200, false, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ready " << c.ready << (c.accept114 ? " accepting 114" : ""));
        ClearLog();
        status.ready = c.ready;
        status.calls.clear();
        bool ran = false;
        const ResultCode result = RunOperationFrame(objects, Spec(DeviceCheck::None, c.accept114),
                                                    [&](OperationScope&) { return ran = true, -1; });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(ran, c.expected == -1);
        EXPECT_FALSE(status.Queried());
        EXPECT_EQ(Logged("*ERR - SetPortInstances is not called."), c.expected != -1);
    }
}

TEST_F(OperationFrameTest, StatusCacheIsDroppedOnlyWhenTheOperationFails)
{
    const FrameObjects objects{&dataPort, &firmwarePort, &status};
    const struct {
        const char* name;
        ResultCode stepsResult;
        bool clearOnFailure;
        int clears;
    } cases[] = {
        {"success", -1, true, 0},
        {"own step failed", 304, true, 1},
        {"internal error", 0, true, 1},
        {"failure left to the steps' callees", 304, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        status.clears = 0;
        OperationFrameSpec spec = Spec(DeviceCheck::None);
        spec.clearCacheOnFailure = c.clearOnFailure;
        EXPECT_EQ(RunOperationFrame(objects, spec, [&](OperationScope&) { return c.stepsResult; }), c.stepsResult);
        EXPECT_EQ(status.clears, c.clears);
    }

    // A readiness refusal is a failure too.
    status.clears = 0;
    status.ready = 114;
    EXPECT_EQ(RunOperationFrame(objects, Spec(), nullptr), 114);
    EXPECT_EQ(status.clears, 1);
}

TEST_F(OperationFrameTest, DeviceCheckRunsFirstInTheStepsOrNever)
{
    const FrameObjects objects{&dataPort, &firmwarePort, &status};
    // Where the device check runs: before the steps see anything, when the steps
    // ask for it, or not at all.
    for (DeviceCheck check : {DeviceCheck::First, DeviceCheck::InSteps, DeviceCheck::None}) {
        status.calls.clear();
        std::vector<std::string> seenBySteps;
        ResultCode result = RunOperationFrame(objects, Spec(check), [&](OperationScope& scope) {
            seenBySteps = status.calls;
            return check == DeviceCheck::InSteps ? scope.CheckDevice() : -1;
        });
        EXPECT_EQ(result, -1);
        const std::vector<std::string> deviceCheck = {"QueryStatus", "QuerySeriesAndModelCode"};
        if (check == DeviceCheck::First) {
            EXPECT_EQ(seenBySteps, deviceCheck);
        } else {
            EXPECT_TRUE(seenBySteps.empty());
            EXPECT_EQ(status.calls, check == DeviceCheck::InSteps ? deviceCheck : std::vector<std::string>{});
        }
    }
}

TEST_F(OperationFrameTest, FailedDeviceCheckEndsTheOperationAndClearsTheCacheTwice)
{
    status.state = 0x3001; // not idle
    bool ran = false;
    const ResultCode result =
        RunOperationFrame({&dataPort, &firmwarePort, &status}, Spec(), [&](OperationScope&) { return ran = true, -1; });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ran);
    // Once by the device check, once more by the operation.
    EXPECT_EQ(status.clears, 2);
    EXPECT_TRUE(Logged("*ERR - Failed to CheckStatusAndSupportedDevice. 0"));
    EXPECT_TRUE(Logged("Exit - GetMedia (lResult=0)"));
}

TEST_F(OperationFrameTest, StartLineComesFirstAndTheEndLineCarriesTheResult)
{
    const FrameObjects objects{&dataPort, &firmwarePort, &status};
    OperationFrameSpec spec = Spec(DeviceCheck::None);
    spec.startLine = "Enter - SendRpk";
    spec.endPrefix = "Exit - SendRpk.(lResult = ";
    RunOperationFrame(objects, spec, [](OperationScope&) {
        WriteDebugLog("own step");
        return 117;
    });
    const std::string log = Log();
    const size_t start = log.find(" Enter - SendRpk\n");
    const size_t step = log.find(" own step\n");
    const size_t end = log.find(" Exit - SendRpk.(lResult = 117)\n");
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(step, std::string::npos) << log;
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_LT(start, step);
    EXPECT_LT(step, end);

    // The steps may pick another end line, or none.
    ClearLog();
    RunOperationFrame(objects, spec, [](OperationScope& scope) {
        scope.SetEndPrefix("End - SaveCsvRpk (lResult = ");
        return -1;
    });
    EXPECT_TRUE(Logged("End - SaveCsvRpk (lResult = -1)"));
    EXPECT_FALSE(Logged("Exit - SendRpk.(lResult = -1)"));
    ClearLog();
    RunOperationFrame(objects, spec, [](OperationScope& scope) { return scope.SkipEndLine(), 106; });
    EXPECT_EQ(Log().find("lResult"), std::string::npos) << Log();
}

// A port that logs when it is closed, so that the close is seen among the lines.
class LoggedClosePort : public testsupport::FakePort {
public:
    bool Close() override
    {
        WriteDebugLog("port closed");
        return FakePort::Close();
    }
};

TEST_F(OperationFrameTest, AStepsFrameChecksNothingAndClosesItsPortBeforeItsEndLine)
{
    LoggedClosePort target;
    // No status object: the caller checked readiness, so the step still runs.
    const FrameObjects withoutStatus{nullptr, nullptr, nullptr};
    OperationFrameSpec spec = StepFrameSpec("Start - SendDataCommon", nullptr);
    spec.endLine = "End - SendDataCommon";
    bool ran = false;
    EXPECT_EQ(RunOperationFrame(withoutStatus, spec,
                                [&](OperationScope& scope) {
                                    scope.CloseAtEnd(&target);
                                    ran = true;
                                    return 301;
                                }),
              301);
    EXPECT_TRUE(ran);
    EXPECT_EQ(target.closes, 1);
    const std::string log = Log();
    const size_t start = log.find(" Start - SendDataCommon\n");
    const size_t closed = log.find(" port closed\n");
    const size_t end = log.find(" End - SendDataCommon\n");
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(closed, std::string::npos) << log;
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_LT(start, closed);
    EXPECT_LT(closed, end);
    EXPECT_EQ(log.find("SetPortInstances"), std::string::npos) << log;

    // With a status object: no readiness question, no device check, and the cache
    // dropped when the step fails, not when it succeeds.
    const FrameObjects objects{&dataPort, &firmwarePort, &status};
    for (const ResultCode stepResult : {kResultSuccess, kResultVerifyFailed}) {
        SCOPED_TRACE(stepResult);
        status.Reset();
        EXPECT_EQ(
            RunOperationFrame(objects, StepFrameSpec(nullptr, nullptr), [&](OperationScope&) { return stepResult; }),
            stepResult);
        EXPECT_EQ(status.readyCalls, 0);
        EXPECT_FALSE(status.Queried());
        EXPECT_EQ(status.clears, stepResult == kResultSuccess ? 0 : 1);
    }
}

TEST_F(OperationFrameTest, CheckBeforeReadinessEndsTheOperationBeforeAnyTraffic)
{
    OperationFrameSpec spec = Spec();
    spec.beforeReadiness = [] {
        WriteDebugLog("*ERR - The pointer is not initialized.");
        return 0;
    };
    const ResultCode result = RunOperationFrame({&dataPort, &firmwarePort, &status}, spec, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(status.readyCalls, 0);
    EXPECT_FALSE(status.Queried());
    EXPECT_EQ(status.clears, 1);
    EXPECT_TRUE(Logged("Exit - GetMedia (lResult=0)"));
}

// The contract every public operation keeps, built or not: the status object's 114
// (its SNMP library is missing) stops an operation at once, except for the
// operations that serve a print queue only, which go on. SaveBin is not listed: it
// needs no printer at all.
TEST_F(OperationFrameTest, Only114AcceptingOperationsGoOnWithoutTheSnmpLibrary)
{
    MediaInfo media;
    std::string text;
    uint32_t bytes = 0;
    uint8_t buffer[16] = {};
    uint32_t count = sizeof buffer;
    std::vector<UserFontEntry> fonts;
    const std::string missing = RootPath() + "/missing/file";
    const struct {
        const char* name;
        bool accepts114;
        std::function<ResultCode()> call;
    } cases[] = {
        {"SendBin", false, [&] { return ops.SendBin(missing + ".bin"); }},
        {"SendRpk", false, [&] { return ops.SendRpk(missing + ".rpk", true); }},
        {"SendCsv", false, [&] { return ops.SendCsv(missing + ".csv", 0); }},
        {"SendFiles", false, [&] { return ops.SendFiles({missing + ".rpk"}, true, true); }},
        {"GetMedia", false, [&] { return ops.GetMedia(&media); }},
        {"GetDeviceName", false, [&] { return ops.GetDeviceName(&text); }},
        {"GetDeviceCode", false, [&] { return ops.GetDeviceCode(&text); }},
        {"GetFirmwareVersion", false, [&] { return ops.GetFirmwareVersion(&text); }},
        {"GetCountryCode", false, [&] { return ops.GetCountryCode(&text); }},
        {"GetTotalPageCount", false, [&] { return ops.GetTotalPageCount(&text); }},
        {"GetMDMStatus", false, [&] { return ops.GetMDMStatus(&text); }},
        {"Restart", false, [&] { return ops.Restart(); }},
        {"GetMemory", false, [&] { return ops.GetMemory(&bytes, true); }},
        {"SaveRpk", false, [&] { return ops.SaveRpk(missing + ".bin", 0); }},
        {"SaveBinRpk", false, [&] { return ops.SaveBinRpk(missing + ".bin"); }},
        {"SaveCsvRpk", false, [&] { return ops.SaveCsvRpk(missing + ".csv", 0); }},
        {"SaveTq3Rpk", false, [&] { return ops.SaveTq3Rpk(missing + ".tq3"); }},
        {"SendTq3", true, [&] { return ops.SendTq3(missing + ".tq3", true); }},
        {"SendTqz", true, [&] { return ops.SendTqz(missing + ".tqz", true); }},
        {"ReadBuffer", true, [&] { return ops.ReadBuffer(buffer, &count); }},
        {"SendFont", true, [&] { return ops.SendFont(missing + ".ttf", -1, "a"); }},
        {"GetFonts", true, [&] { return ops.GetFonts(&fonts); }},
        {"RemoveFont", true, [&] { return ops.RemoveFont("1"); }},
        {"SendClientCertificate", true, [&] { return ops.SendClientCertificate(missing + ".p12", ""); }},
        {"SendCaCertificate", true, [&] { return ops.SendCaCertificate(missing + ".pem"); }},
        {"GetClientCertificates", true, [&] { return ops.GetClientCertificates(&text); }},
        {"GetCaCertificates", true, [&] { return ops.GetCaCertificates(&text); }},
        {"RemoveClientCertificate", true, [&] { return ops.RemoveClientCertificate("1"); }},
        {"RemoveCaCertificate", true, [&] { return ops.RemoveCaCertificate("1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeStatus withoutLibrary;
        BlockOnly(withoutLibrary, 301);
        withoutLibrary.ready = 114;
        ops.SetPortInstances(&dataPort, &firmwarePort, &withoutLibrary, &vireon, &console);
        dataPort.calls.clear();
        firmwarePort.calls.clear();
        const ResultCode result = c.call();
        if (c.accepts114) {
            // It went past readiness: whatever stopped it later, it was not the 114 of
            // the readiness check. (GetFonts and RemoveFont meet the 114 again in their
            // font-support check, which takes only a ready status object; by then
            // they have asked the printer for its status.)
            EXPECT_TRUE(result != 114 || withoutLibrary.Queried());
        } else {
            EXPECT_EQ(result, 114);
            EXPECT_FALSE(withoutLibrary.Queried());
            EXPECT_TRUE(firmwarePort.calls.empty());
            EXPECT_TRUE(dataPort.calls.empty());
        }
    }
}

} // namespace
