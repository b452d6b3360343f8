/*
 * Turns the device-management texts the printer returns into console words. Decimal texts are read
 * by LeadingNumber, which skips only blanks and tabs. The first 16 of the 32 flag characters give
 * a mode. FormatMdmStatus joins the mode, the filtered communication code and the SNTP state into
 * four lines.
 */
#include "answers/MdmStatusText.h"

#include "common/StringUtils.h"

int ReadDecimalValue(const std::string& text) { return LeadingNumber(text, " \t"); }

std::string SntpServerStateDisplayValue(int state)
{
    switch (state) {
    case 1:
        return "Synchronized";
    case 2:
        return "Synchronizing";
    case 3:
        return "Sync failed";
    default:
        return "Not yet";
    }
}

int MdmCommunicationStateValue(const std::string& text)
{
    const int value = ReadDecimalValue(text);
    // For example, "-85" stays -85, while "-100", "5" or "-79" each become -100.
    if (value == 0 || (value <= -80 && value >= -99)) return value;
    return -100;
}

int MdmModeStateValue(const std::string& flags)
{
    if (flags.size() != 32) return 5;
    unsigned value = 0;
    // Each of the first 16 characters shifts in one bit. Fourteen '0's then "11" give 3
    // ("Running"); the last 16 characters are not read.
    for (std::size_t i = 0; i < 16; ++i) value = (value << 1) | (flags[i] == '1' ? 1u : 0u);
    return value <= 4 ? static_cast<int>(value) : 5;
}

std::string MdmStateDisplayValue(int mode, int code)
{
    // The code is shown only for the three states before Running; "Running", "Sleep" and "Term"
    // drop it.
    const std::string c = "(" + std::to_string(code) + ")";
    switch (mode) {
    case 0:
        return "Non-activated" + c;
    case 1:
        return "Check connection" + c;
    case 2:
        return "During setup" + c;
    case 3:
        return "Running";
    case 4:
        return "Sleep";
    default:
        return "Term";
    }
}

std::string FormatMdmStatus(const std::string& server, const std::string& sntp, const std::string& modeFlags,
                            const std::string& communication)
{
    const std::string state =
        MdmStateDisplayValue(MdmModeStateValue(modeFlags), MdmCommunicationStateValue(communication));
    return "Direct Mode : ON\nServer : " + EscapeControlCharacters(server) +
           "\nSNTP : " + SntpServerStateDisplayValue(ReadDecimalValue(sntp)) + "\nState : " + state + "\n";
}

std::string FormatMdmFailure(const char* phrase, int code) { return std::string(phrase) + std::to_string(code) + "."; }
