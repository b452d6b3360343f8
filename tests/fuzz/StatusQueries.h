/*
 * Runs every status question once, in a fixed circular order, against one status object. The
 * questions are lambdas that all write into one set of locals declared up front, so no question
 * owns its output and any value a question leaves behind stays there for the next. The only state
 * that the loop resets between questions is the status object's cache.
 */
#pragma once
// Every question the program asks a status object, in turn, so that each reply
// parser meets the printer's bytes. `choice` picks the question to ask first, so
// that a short input reaches each parser.
#include "connections/IStatus.h"
#include "common/MediaInfo.h"
#include "common/Tq3HeaderInfo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fuzzsupport {

inline void AskEverything(IStatus& status, uint8_t choice)
{
    std::string text;
    int32_t state = 0;
    // One zeroed 32-byte block serves the three questions that fill a block; whatever one leaves
    // in it is what the next one is handed.
    uint8_t block[32] = {};
    int number = 0;
    uint32_t bytes = 0;
    char series = 0;
    char model = 0;
    std::vector<std::string> names;
    std::vector<std::string> validity;
    const std::vector<std::function<void()>> questions = {
        [&] { status.QueryStatus(&state); },
        [&] { status.QueryTrStatus(block); },
        [&] {
            MediaInfo info;
            status.QueryMediaInfo(&info);
        },
        [&] { status.QuerySeriesAndModelCode(&series, &model); },
        [&] {
            std::vector<UserFontEntry> fonts;
            status.QueryFontList(&fonts);
        },
        [&] {
            std::vector<Tq3HeaderInfo> headers;
            status.QueryTq3Headers(&headers);
        },
        [&] { status.QueryDeviceName(&text); },
        [&] { status.QueryFirmwareVersion(&text); },
        [&] { status.QueryFirmwareVersionFromTq3(&text); },
        [&] { status.QueryCountryCode(&text); },
        [&] { status.QueryMDMDirectMode(&text); },
        [&] { status.QueryMDMServerName(&text); },
        [&] { status.QueryMDMServerPort(&text); },
        [&] { status.QuerySntpServerState(&text); },
        [&] { status.QueryMDMModeState(&text); },
        [&] { status.QueryMDMCommunicationState(&text); },
        [&] { status.QueryTotalPageCount(&text); },
        [&] { status.QueryNodeName(&text); },
        [&] { status.QueryFontSupportStatus(block); },
        [&] { status.QueryMemory(&bytes, 0); },
        [&] { status.QueryMemory(&bytes, 1); },
        [&] { status.QueryClientCertificates(&number, &names, &validity); },
        [&] { status.QueryCaCertificates(&number, &names, &validity); },
        [&] { status.QueryClientCertificateStatus(&number); },
        [&] { status.QueryCaCertificateStatus(&number); },
        [&] { status.QueryHttpSupport(&number); },
        [&] { status.QueryHttpLoginMode(&number); },
        [&] { status.QueryHrPrinterStatus(&number); },
        [&] { status.ReadFileStatusInfoDefault(block); },
    };
    // There are 29 questions, so `choice` 0 to 255 reaches every start: 30 gives 30 % 29 = 1,
    // which asks QueryTrStatus first and QueryStatus last.
    const size_t first = choice % questions.size();
    for (size_t k = 0; k < questions.size(); ++k) {
        questions[(first + k) % questions.size()]();
        // Cleared after every question, the last included, so no question is answered from what an
        // earlier one stored.
        status.ClearStatusCache();
    }
}

} // namespace fuzzsupport
