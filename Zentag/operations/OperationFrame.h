#pragma once
// The frame every printer operation follows, written once: its start line, the
// readiness of the connection objects and of the status object, the device check,
// the operation's own steps, the status cache dropped only when the operation
// failed (so that the next query reads a fresh status block), and the end line with
// the result.
//
// An operation of CPrinterOperations calls it through its private RunFrame:
//
//     static const OperationFrameSpec spec = [] {
//         OperationFrameSpec s;
//         s.name = "SendBin";
//         s.startLine = "Start - SendBin.";
//         s.endPrefix = "End - SendBin (lResult = ";
//         s.deviceCheck = DeviceCheck::InSteps;
//         return s;
//     }();
//     return RunFrame(spec, [&](OperationScope& scope) -> ResultCode {
//         if (!FileExists(path)) return kResultFileNotFound;
//         if (ResultCode r = scope.CheckDevice(); r != kResultSuccess) return r;
//         ...
//     });
//
// A step that operations call (a send, a check, a file reader) has the same frame
// without the readiness and device checks, which its caller did: StepFrameSpec.
#include <functional>
#include <string>

#include "connections/IPort.h"
#include "connections/IStatus.h"
#include "common/ResultTable.h"

// Where the device check (CheckStatusAndSupportedDevice) runs.
enum class DeviceCheck {
    First,   // right after the readiness checks
    InSteps, // the steps call OperationScope::CheckDevice where they need it
    None,    // the operation has no device check
};

struct OperationFrameSpec {
    // The operation's name, the key of the support rules ("SendRpk").
    const char* name = nullptr;
    // Logged first, as it stands. Null: none (an operation whose start line carries
    // a value logs it itself before calling the frame).
    const char* startLine = nullptr;
    // The end line is this text followed by the result in decimal and ")", which
    // covers every form the operations use: "End - SendBin (lResult = " gives
    // "End - SendBin (lResult = -1)", "Exit - SendRpk.(lResult = " gives
    // "Exit - SendRpk.(lResult = 117)". Null: no end line.
    const char* endPrefix = nullptr;
    // The end line of an operation that does not log its result; used when endPrefix
    // is null.
    const char* endLine = nullptr;
    // False for the steps that operations call: the caller checked readiness.
    bool checkReadiness = true;
    // Also go on when the status object answers 114 (its SNMP library is missing).
    bool accept114 = false;
    DeviceCheck deviceCheck = DeviceCheck::First;
    // False for the operations that leave the cache to the steps they call.
    bool clearCacheOnFailure = true;
    // Runs after the start line and before the readiness checks (a missing output
    // argument); a result other than -1 ends the operation.
    std::function<ResultCode()> beforeReadiness;
};

// The three borrowed objects the frame checks.
struct FrameObjects {
    IPort* port = nullptr;
    IPort* firmwarePort = nullptr;
    IStatus* status = nullptr;
};

// What the steps of an operation may ask of the frame while they run.
class OperationScope {
public:
    OperationScope(const FrameObjects& objects, const OperationFrameSpec& spec);

    // The device check with the operation's name; a failure is logged and returned.
    ResultCode CheckDevice();
    // Another end line for this run, in the form of OperationFrameSpec::endPrefix.
    void SetEndPrefix(const char* prefix) { endPrefix_ = prefix; }
    // This run ends without an end line.
    void SkipEndLine()
    {
        endPrefix_ = nullptr;
        endLine_ = nullptr;
    }
    // The run closes `port` (null: none) as it ends, after the status cache and
    // before the end line.
    void CloseAtEnd(IPort* port) { closeAtEnd_ = port; }

    const char* EndPrefix() const { return endPrefix_; }
    const char* EndLine() const { return endLine_; }
    IPort* PortToClose() const { return closeAtEnd_; }

private:
    FrameObjects objects_;
    const char* name_;
    const char* endPrefix_;
    const char* endLine_;
    IPort* closeAtEnd_ = nullptr;
};

// The frame of a step that operations call: its start line and end line (either
// may be null) and the status cache dropped when it fails; no readiness or device
// check.
OperationFrameSpec StepFrameSpec(const char* startLine, const char* endPrefix);

// The readiness checks: kResultPortNotOpened when the data port, the firmware port or the status
// object is missing; otherwise the status object's IsSnmpLibReady answer, where
// -1 (and 114 when accepted) becomes -1. Every refusal is logged as a missing
// SetPortInstances, which is the line the operations have always written.
ResultCode CheckOperationReadiness(const FrameObjects& objects, bool accept114);

// Runs `steps` inside the frame and returns the operation's result.
ResultCode RunOperationFrame(const FrameObjects& objects, const OperationFrameSpec& spec,
                             const std::function<ResultCode(OperationScope&)>& steps);
