#include "cli/CommandLineParser.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "common/DebugLog.h"
#include "common/FileUtils.h"
#include "common/StringUtils.h"
#include "common/UserFilePath.h"
#include "platform/process/ProgramInfo.h"
#include "platform/memory/SecureClear.h"
#include "platform/devices/Spooler.h"

namespace {

constexpr const char* kOwnName = "Zentag";
constexpr const char* kTrimChars = "\"' ";

enum class Match { Prefix, Word };

// What an option does with the argument: accept it, or refuse it with a code.
struct Outcome {
    bool accepted = true;
    ResultCode code = kResultSuccess;
};

using Handler = Outcome (*)(CommandArgs& args, const std::string& value);

struct OptionSpec {
    const char* text;
    Match match;
    Handler handle;
};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return i == a.size() && b[i] == '\0';
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string Trim(const std::string& value) { return TrimString(value, kTrimChars); }

// Trim, then a bare name is the working directory's file, else the program
// folder's; "NULL" if still empty. The length that the run checks is that of the
// text typed for the option.
std::string FilePathValue(CommandArgs& args, const char* option, const std::string& value)
{
    const std::string typed = Trim(value);
    args.typed_lengths[option] = typed.size();
    UserFilePath found = ResolveUserFile(typed);
    if (found.path.empty()) return "NULL";
    if (found.tried.size() > 1) args.tried_paths[found.path] = std::move(found.tried);
    return found.path;
}

// Decimal digits only, at least one; a number past 32 bits counts as INT32_MAX.
bool ParseDigits(const std::string& raw, int32_t* out)
{
    if (raw.empty()) return false;
    int64_t n = 0;
    for (char c : raw) {
        if (c < '0' || c > '9') return false;
        if (n <= INT32_MAX) n = n * 10 + (c - '0');
    }
    *out = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
    return true;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

bool IsDottedIpv4(const std::string& text) { return ::inet_addr(text.c_str()) != INADDR_NONE; }

// A later address replaces the held one, except that a dotted address never
// replaces a host name.
void ApplyAddress(CommandArgs& args, const std::string& value)
{
    std::string address = Trim(value);
    if (args.ip.empty() || !IsDottedIpv4(address) || IsDottedIpv4(args.ip)) args.ip = address;
}

Outcome Refuse(ResultCode code) { return Outcome{false, code}; }

Outcome Accept() { return Outcome{}; }

// The parser refuses a bad number as an internal error.
constexpr ResultCode kBadNumber = kResultInternalError;

#define PATH_OPTION(option, field)                                        \
    {                                                                     \
        option, Match::Prefix, [](CommandArgs& a, const std::string& v) { \
            a.field = FilePathValue(a, option, v);                        \
            return Accept();                                              \
        }                                                                 \
    }
#define FLAG_OPTION(field)                   \
    [](CommandArgs& a, const std::string&) { \
        a.field = true;                      \
        return Accept();                     \
    }

const OptionSpec kOptions[] = {
    {"/ip:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         ApplyAddress(a, v);
         return Accept();
     }},
    {"/printer:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         a.printer = Trim(v);
         return Accept();
     }},
    PATH_OPTION("/send_bin:", send_bin),
    PATH_OPTION("/send_font:", send_font),
    PATH_OPTION("/send_csv:", send_csv),
    PATH_OPTION("/send_rpk:", send_rpk),
    PATH_OPTION("/send_tqz:", send_tqz),
    PATH_OPTION("/send_tq3:", send_tq3),
    {"/remove_font:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         a.remove_font = Trim(v);
         if (a.remove_font.empty()) a.remove_font = "ZERO";
         return Accept();
     }},
    {"/get_current_mediainfo", Match::Word, FLAG_OPTION(get_current_mediainfo)},
    {"/get_fonts", Match::Word, FLAG_OPTION(get_fonts)},
    {"/get_devicename", Match::Word, FLAG_OPTION(get_devicename)},
    {"/get_firmwarever", Match::Word, FLAG_OPTION(get_firmwarever)},
    {"/get_countrycode", Match::Word, FLAG_OPTION(get_countrycode)},
    {"/get_mdm_status", Match::Word, FLAG_OPTION(get_mdm_status)},
    {"/get_totalpage", Match::Word, FLAG_OPTION(get_totalpage)},
    // Matches anything that begins with "/font_index"; only ":<value>" sets it.
    {"/font_index", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         if (v.size() < 2 || v[0] != ':') return Accept();
         int32_t index = 0;
         if (!ParseDigits(v.substr(1), &index)) return Refuse(kResultBadIndex);
         a.font_index = index;
         return Accept();
     }},
    {"/font_name:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         a.font_name = TrimString(v, "\"");
         return Accept();
     }},
    {"/reboot", Match::Word, FLAG_OPTION(reboot)},
    PATH_OPTION("/save_rpk:", save_rpk),
    PATH_OPTION("/save_bin:", save_bin),
    {"/error", Match::Word, FLAG_OPTION(error)},
    {"/license", Match::Word, FLAG_OPTION(license)},
    {"/enable_debug", Match::Word,
     [](CommandArgs& a, const std::string&) {
         a.debug_mode = "Enable";
         return Accept();
     }},
    {"/disable_debug", Match::Word,
     [](CommandArgs& a, const std::string&) {
         a.debug_mode = "Disable";
         return Accept();
     }},
    {"/get_free_memory", Match::Word, FLAG_OPTION(get_free_memory)},
    {"/get_total_memory", Match::Word, FLAG_OPTION(get_total_memory)},
    {"/help", Match::Word, FLAG_OPTION(help)},
    // A list may hold commas, so no folder is put in front here.
    {"/send_multiple_files:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         a.send_multiple_files = Trim(v);
         if (a.send_multiple_files.empty()) a.send_multiple_files = "NULL";
         return Accept();
     }},
    {"/usb_timeout:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         int32_t ms = 0;
         if (!ParseDigits(v, &ms)) return Refuse(kBadNumber);
         a.usb_timeout = Clamp(ms, 2000, 20000);
         return Accept();
     }},
    {"/version", Match::Word, FLAG_OPTION(version)},
    {"/mib_try_count:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         int32_t count = 0;
         if (!ParseDigits(v, &count)) return Refuse(kBadNumber);
         a.mib_try_count = Clamp(count, 2, 30);
         return Accept();
     }},
    {"/read_buffer", Match::Word, FLAG_OPTION(read_buffer)},
    {"/read_byte_count:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         int32_t count = 0;
         if (!ParseDigits(v, &count)) return Refuse(kBadNumber);
         if (count > 0) a.read_byte_count = count;
         return Accept();
     }},
    PATH_OPTION("/send_client_certificate:", send_client_certificate),
    PATH_OPTION("/send_ca_certificate:", send_ca_certificate),
    {"/password:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         // The value it replaces would otherwise be freed as it is.
         platform::SecureClear(a.password);
         a.password = TrimStringSilent(v, kTrimChars);
         return Accept();
     }},
    {"/get_client_certificates", Match::Word, FLAG_OPTION(get_client_certificates)},
    {"/get_ca_certificates", Match::Word, FLAG_OPTION(get_ca_certificates)},
    {"/remove_client_certificate:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         a.remove_client_certificate = Trim(v);
         if (a.remove_client_certificate.empty()) a.remove_client_certificate = "ZERO";
         return Accept();
     }},
    {"/remove_ca_certificate:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         a.remove_ca_certificate = Trim(v);
         if (a.remove_ca_certificate.empty()) a.remove_ca_certificate = "ZERO";
         return Accept();
     }},
    {"/secure_transfer_password:", Match::Prefix,
     [](CommandArgs& a, const std::string& v) {
         platform::SecureClear(a.secure_transfer_password);
         a.secure_transfer_password = TrimStringSilent(v, kTrimChars);
         return Accept();
     }},
};

#undef PATH_OPTION
#undef FLAG_OPTION

static_assert(sizeof kOptions / sizeof kOptions[0] == 42, "the command line has 42 options");

// The spellings a Linux user tries first stand for the program's own options; they
// are taken only as written here.
struct OptionAlias {
    const char* alias;
    const char* option;
};
constexpr OptionAlias kAliases[] = {{"--help", "/help"}, {"-h", "/help"}, {"--version", "/version"}};

const char* OptionOfAlias(const std::string& argument)
{
    for (const OptionAlias& alias : kAliases) {
        if (argument == alias.alias) return alias.option;
    }
    return nullptr;
}

bool IsLocalQueue(const std::string& name)
{
    for (const platform::PrinterInfo& queue : platform::Spooler::EnumLocalPrinters()) {
        if (queue.name == name) return true;
    }
    return false;
}

// Under another name than its own the program takes its target from that name.
void ApplyProgramName(const std::string& name, CommandArgs& args)
{
    if (IsLocalQueue(name)) {
        args.printer = Trim(name);
    } else if (StartsWith(name, "IP_") && name.size() >= 5) {
        args.ip = Trim(name.substr(3));
    }
}

} // namespace

namespace {

// Where the secret of an argument starts: behind the separator of an option whose
// name holds "pass", at 0 when it has no separator; npos for any other argument.
std::size_t SecretStart(std::string_view argument)
{
    // Quotes or blanks left in front by a script are no reason to log the secret.
    const std::size_t start = std::min(argument.find_first_not_of(kTrimChars), argument.size());
    // The option name runs up to the first ':' or '='; a mistyped password option
    // ("/passwrd:", "/password=") carries a secret as much as the real one does.
    const std::size_t separator = argument.find_first_of(":=", start);
    // Without a separator the name is the whole argument, a secret perhaps.
    std::string name(argument.substr(start, separator == std::string::npos ? std::string::npos : separator - start));
    const platform::ClearedOnExit nameCleared(name);
    for (char& c : name) c = LowerAscii(c);
    if (name.find("pass") == std::string::npos) return std::string::npos;
    return separator == std::string::npos ? 0 : separator + 1;
}

} // namespace

std::string MaskSecretArgument(const std::string& argument)
{
    const std::size_t secret = SecretStart(argument);
    if (secret == std::string::npos) return argument;
    return argument.substr(0, secret) + "***";
}

bool ClearSecretArguments(int argc, char** argv)
{
    if (argv == nullptr) return false;
    bool cleared = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        const std::string_view argument(argv[i]);
        const std::size_t secret = SecretStart(argument);
        if (secret == std::string::npos) continue;
        // The bytes of argv are what /proc/<pid>/cmdline shows: they are
        // overwritten where they lie, keeping each argument's length.
        std::fill(argv[i] + secret, argv[i] + argument.size(), '*');
        cleared = true;
    }
    return cleared;
}

bool ParseCommandLine(int argc, char** argv, CommandArgs* args, std::string* badArgument, ResultCode* result)
{
    if (argv == nullptr || args == nullptr) return false;
    std::string ignoredBad;
    ResultCode ignoredResult = kResultSuccess;
    if (badArgument == nullptr) badArgument = &ignoredBad;
    if (result == nullptr) result = &ignoredResult;

    const std::string name = platform::ProgramInfo::ProgramName(argc > 0 ? argv[0] : nullptr);
    if (name != kOwnName) {
        ApplyProgramName(name, *args);
    } else if (argc == 1) {
        args->help = true;
        return true;
    }

    for (int i = 1; i < argc; ++i) {
        // An argument may carry a password: its copies are cleared when they go.
        std::string argument = argv[i] != nullptr ? argv[i] : "";
        const platform::ClearedOnExit argumentCleared(argument);
        WriteDebugLogLong(("Parse - " + MaskSecretArgument(argument)).c_str());
        if (const char* aliased = OptionOfAlias(argument)) argument = aliased;

        const OptionSpec* option = nullptr;
        for (const OptionSpec& spec : kOptions) {
            const bool matches =
                spec.match == Match::Prefix ? StartsWith(argument, spec.text) : EqualsIgnoringCase(argument, spec.text);
            if (matches) {
                option = &spec;
                break;
            }
        }
        if (option == nullptr) {
            *badArgument = argument;
            return false;
        }
        std::string value =
            option->match == Match::Prefix ? argument.substr(std::char_traits<char>::length(option->text)) : "";
        const platform::ClearedOnExit valueCleared(value);
        const Outcome outcome = option->handle(*args, value);
        if (!outcome.accepted) {
            *badArgument = argument;
            *result = outcome.code;
            return false;
        }
    }

    if (args->font_name.empty() && (!args->save_bin.empty() || !args->send_font.empty())) {
        const std::string& font = !args->save_bin.empty() ? args->save_bin : args->send_font;
        args->font_name = GetFileBaseName(font) + GetFileExtension(font);
    }
    return true;
}
