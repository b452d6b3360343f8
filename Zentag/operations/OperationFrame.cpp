/*
 * Runs an operation's steps inside a fixed sequence: the optional start line, the beforeReadiness
 * hook, the readiness check, the device check, and then the steps. Each stage runs only while the
 * result is still success. OperationScope carries the operation's name and its end-line and
 * port-closing choices, which the steps may change while they run. RunOperationFrame reads those
 * choices back from the scope once the steps finish.
 */
#include "operations/OperationFrame.h"

#include "common/DebugLog.h"
#include "operations/DeviceSupport.h"

OperationScope::OperationScope(const FrameObjects& objects, const OperationFrameSpec& spec)
    : objects_(objects), name_(spec.name), endPrefix_(spec.endPrefix), endLine_(spec.endLine)
{
}

ResultCode OperationScope::CheckDevice()
{
    // A null name is checked as "", which no support rule names.
    const ResultCode result = CheckStatusAndSupportedDevice(objects_.status, name_ != nullptr ? name_ : "");
    if (result != kResultSuccess) {
        WriteDebugLog("*ERR - Failed to CheckStatusAndSupportedDevice. %ld", static_cast<long>(result));
    }
    return result;
}

OperationFrameSpec StepFrameSpec(const char* startLine, const char* endPrefix)
{
    OperationFrameSpec spec;
    spec.startLine = startLine;
    spec.endPrefix = endPrefix;
    // A step keeps clearCacheOnFailure at its default of true, so a failing step still drops the
    // status cache.
    spec.checkReadiness = false;
    spec.deviceCheck = DeviceCheck::None;
    return spec;
}

ResultCode CheckOperationReadiness(const FrameObjects& objects, bool accept114)
{
    if (objects.port == nullptr || objects.firmwarePort == nullptr || objects.status == nullptr) {
        WriteDebugLog("*ERR - SetPortInstances is not called.");
        return kResultPortNotOpened;
    }
    const ResultCode ready = objects.status->IsSnmpLibReady();
    if (ready == kResultSuccess || (accept114 && ready == kResultSnmpLibraryMissing)) return kResultSuccess;
    WriteDebugLog("*ERR - SetPortInstances is not called.");
    return ready;
}

ResultCode RunOperationFrame(const FrameObjects& objects, const OperationFrameSpec& spec,
                             const std::function<ResultCode(OperationScope&)>& steps)
{
    if (spec.startLine != nullptr) WriteDebugLog("%s", spec.startLine);

    OperationScope scope(objects, spec);
    ResultCode result = kResultSuccess;
    if (spec.beforeReadiness) result = spec.beforeReadiness();
    if (result == kResultSuccess && spec.checkReadiness) result = CheckOperationReadiness(objects, spec.accept114);
    if (result == kResultSuccess && spec.deviceCheck == DeviceCheck::First) result = scope.CheckDevice();
    if (result == kResultSuccess && steps) result = steps(scope);

    if (result != kResultSuccess && spec.clearCacheOnFailure && objects.status != nullptr) {
        objects.status->ClearStatusCache();
    }
    // These are read from the scope rather than the spec, so calls the steps make to CloseAtEnd,
    // SetEndPrefix or SkipEndLine take effect. A prefix wins over a plain end line: prefix "Done
    // (" with result 105 logs "Done (105)".
    if (scope.PortToClose() != nullptr) scope.PortToClose()->Close();
    if (scope.EndPrefix() != nullptr) {
        WriteDebugLog("%s%d)", scope.EndPrefix(), static_cast<int>(result));
    } else if (scope.EndLine() != nullptr) {
        WriteDebugLog("%s", scope.EndLine());
    }
    return result;
}
