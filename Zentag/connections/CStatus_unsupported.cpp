/*
 * Defines the two members of the unavailable status object kept out of line: the pointer check
 * that comes before the refusal, and the logged refusal itself.
 */
#include "connections/CStatus_unsupported.h"

#include "common/DebugLog.h"

int32_t CStatus_unavailable::QuerySeriesAndModelCode(char* series, char* model)
{
    if (series == nullptr || model == nullptr) {
        WriteDebugLog("*ERR: Invalid arguments.");
        return kResultInternalError;
    }
    return Refusal();
}

int32_t CStatus_unavailable::Refusal()
{
    WriteDebugLog("*ERR - Printer not available.");
    return kResultPrinterInfoFailed;
}
