#pragma once
// The display values of the device-management status: the printer hands its values
// over as texts (decimal numbers, or 32 flag characters), and the console shows
// them as words.
#include <string>

// The leading decimal integer of a text, as the printer's values are read: blanks
// and tabs skipped (no other white space), an optional sign, the digits up to the
// first other character; 0 when there are none. Values beyond the 32-bit range are
// clamped to it.
int ReadDecimalValue(const std::string& text);

// 1 "Synchronized", 2 "Synchronizing", 3 "Sync failed", anything else "Not yet".
std::string SntpServerStateDisplayValue(int state);

// The communication code: 0 and -80 to -99 stay, every other value becomes -100.
int MdmCommunicationStateValue(const std::string& text);

// The mode state from the 32 flag characters: the first 16 read as a binary number
// (the first character most significant, '1' is one, anything else zero), 0 to 4
// as they are, 5 for anything larger and for a text of any other length.
int MdmModeStateValue(const std::string& flags);

// "Non-activated(c)", "Check connection(c)", "During setup(c)", "Running", "Sleep";
// "Term" for 5 and above (and for a negative state, which the flags cannot give).
std::string MdmStateDisplayValue(int mode, int code);

// The answer of the status query: the OFF line while direct mode is off, else the
// server (its control characters escaped), the SNTP state and the state from the
// printer's texts, one per line.
inline constexpr const char* kMdmDirectModeOffText = "Direct Mode : OFF";
std::string FormatMdmStatus(const std::string& server, const std::string& sntp, const std::string& modeFlags,
                            const std::string& communication);
// The answer when one of its values cannot be read: the phrase, the code and a dot.
std::string FormatMdmFailure(const char* phrase, int code);
