#pragma once
// The debug switch, the debug log and the dump files. The switch is the DWORD
// EnableDebug of the program's key in the user's registry hive; while it is on,
// WriteDebugLog appends time-stamped lines to log.txt in the user's debug folder
// ($XDG_STATE_HOME/zentag/Zentag_debug) and DumpDebugData saves buffers there as
// time-stamped files. The folders and files are the user's alone (0700, 0600), and
// neither the log nor a dump is ever written through a link. Nothing here ever
// fails its caller: a line or a dump that cannot be written whole is not written.
#include <string>

// The program's key under HKEY_CURRENT_USER (also holds the HTTPS settings).
inline constexpr const char* kProgramRegistryKey =
    "Software\\Tarvell Industries, Ltd.\\Zentag Configuration Command Line Tool";
inline constexpr const char* kDebugSwitchValue = "EnableDebug";

// "Enable" sets EnableDebug to 1 (creating the key), "Disable" deletes the value
// (the key stays). 1 when the registry call succeeded, else 0; any other mode
// changes nothing and gives 1. Disabling a switch that was never set succeeds.
int SetDebugMode(const std::string& mode);

// True when EnableDebug can be read as a DWORD and is not 0. Read anew each call.
bool IsDebugEnabled();

// Appends one line "YYYY/MM/DD hh:mm:ss <message>\n" (local time) while the switch
// is on. The formatted message is cut to fit 511 characters with its time stamp;
// the line end is always kept. Outside text must only ever be a "%s" argument.
void WriteDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends one entry holding `text` of any length, written as text (never as a
// format): the time stamp, the text and "\n", made in memory and appended with
// one write, so that runs logging at the same time never mix inside a line.
void WriteDebugLogLong(const char* text);

// Writes `size` bytes into a new file Zentag_debug/<YYYYMMDD_hhmmss_mmm>_<name>
// while the switch is on and dumps are not suppressed. Each dump's name carries a
// millisecond of its own: a dump waits only when the last one's name carries the
// current millisecond, and then until the next; a name that another run took
// moves the dump on to the next millisecond.
void DumpDebugData(const char* name, const void* data, int size);

// While on, DumpDebugData writes nothing (for writes that carry a password).
void SuppressDumps(bool on);

// The folder "<state folder>/zentag/Zentag_debug" (no trailing separator), whatever
// the program folder; empty when the user has no home.
std::string GetDebugFolder();

// Forgets the log path worked out at the first line and the last dump's time, so
// that a test's next line works the path out anew for its own user folders.
void ResetDebugLogPathForTesting();
