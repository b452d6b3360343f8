/*
 * Builds the program's fixed texts: the usage text from a table of sections, the open-source
 * notice decoded from compiled-in UTF-16LE bytes, and the version strings. The UI locale key and
 * the notice are made once and kept in globals guarded by g_textMutex. GetUiLocaleKey and
 * LoadOpenSourceNotice both go through MakeLocaleKeyLocked, so whichever runs first fixes the key
 * and sets the process locale.
 */
#include "cli/Texts.h"

#include <clocale>
#include <locale>
#include <map>
#include <mutex>
#include <stdexcept>

#include "cli/TextResources.h"
#include "platform/text/Bytes.h"
#include "platform/process/UiLanguage.h"

namespace {

// One line of the usage text: `indent` tabs, the option, then `tabs` tabs that bring the
// description to its column.
struct UsageEntry {
    int indent; // 2: an option, 3: a companion option listed under it
    const char* option;
    int tabs;
    const char* description;
};

struct UsageSection {
    const char* heading;
    std::initializer_list<UsageEntry> entries;
};

// The description shared by every /secure_transfer_password entry.
constexpr const char* kTransferPassword = "(Opt) Set printer's login password. (Networks Only)";

// The file name the program was started under.
std::string StartedName(const char* argv0)
{
    // A null argv0 is treated as an empty path, which ends in the fallback name.
    const std::string path = argv0 != nullptr ? argv0 : "";
    // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is kept;
    // "/opt/bin/zt" gives "zt". A path ending in '/' gives an empty name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return name.empty() ? "Zentag" : name;
}

// `program` appears in the usage line and before each example's arguments.
std::string BuildUsageText(const std::string& program)
{
    // The frame lines above and below the title are 71 dashes each.
    const std::string dashes(71, '-');
    std::string t;
    t += dashes + "\n";
    t += " Tarvell Zentag Command Tool [Ver.2.00]\n";
    t += dashes + "\n";
    t += "\n";
    t += " Usage:\n\n";
    t += "\t" + program + "\t[ /ip:\"IP Address or HostName\" | /printer:\"PrinterName\" ]\n";
    t += "\t\t\t[ /get_fonts | /send_rpk:\"file\" | /send_font:\"file\" |...]\n";
    t += "\n";
    t += " Options:\n\n";

    // The sections are printed in this order, and each entry's tab counts are set by hand for its
    // option's length.
    const UsageSection sections[] = {
        {"* Specify the target device:",
         {{2, "/ip:", 5, "Specify the IP address or the host name."},
          {2, "/printer:", 4, "Specify the target printer name."}}},
        {"* Set:",
         {{2, "/mib_try_count:", 4,
           "(Opt) Specify the number of MIB tries for information acquisition when sending files using LAN."},
          {2, "/usb_timeout:", 4, "Customize the timeout when using USB transfer API."}}},
        {"* Query device status:",
         {{2, "/get_mdm_status", 4, "Get MDM mode status. (Networks Only)"},
          {2, "/get_current_mediainfo", 3, "Get media paper type, width and length."},
          {2, "/read_buffer", 4, "Get printer buffer data. (USB Only)"},
          {3, "/read_byte_count:", 3, "(Opt) Set read count with /read_buffer."}}},
        {"* Query device information:",
         {{2, "/get_devicename", 4, "Get device name."},
          {2, "/get_firmwarever", 3, "Get firmware version."},
          {2, "/get_countrycode", 3, "Get country code."},
          {2, "/get_free_memory", 3, "Get free memory."},
          {3, "/secure_transfer_password", 2, kTransferPassword},
          {2, "/get_totalpage", 4, "Get total page count."},
          {2, "/get_total_memory", 3, "Get total memory."},
          {3, "/secure_transfer_password", 2, kTransferPassword},
          {2, "/get_fonts", 4, "Get registered fonts. (USB Only)"},
          {2, "/get_client_certificates", 2, "Get registered fonts. (USB Only)"},
          {2, "/get_ca_certificates", 3, "Get registered fonts. (USB Only)"}}},
        {"* Firmware/Template/Font/Database configuration/management:",
         {{2, "/save_bin:", 4, "Save a BIN file with ttf or otf."},
          {3, "/font_index:", 4, "(Opt) Set Font Index with /send_font."},
          {3, "/font_name:", 4, "(Opt) Set Font Name with /send_font."},
          {2, "/send_tqz:", 4, "Send TQZ file. (Firmware/Template) (USB Only)"},
          {2, "/send_tq3:", 4, "Send TQ3 file. (Firmware/Template) (USB Only)"},
          {2, "/send_client_certificate:", 2, "Send P12 file. (USB Only)"},
          {3, "/password", 4, "(Opt) Set Certificate file password. (USB Only)"},
          {2, "/send_ca_certificate:", 3, "Send PEM file. (USB Only)"},
          {2, "/send_rpk:", 4, "Send RPK file. (Firmware/Template)"},
          {3, "/secure_transfer_password", 2, kTransferPassword},
          {2, "/send_bin:", 4, "Send BIN file. (Firmware/Template)"},
          {3, "/secure_transfer_password", 2, kTransferPassword},
          {2, "/send_csv:", 4, "Send CSV file. (Driver is Required.)"},
          {3, "/secure_transfer_password", 2, kTransferPassword},
          {2, "/send_font:", 4, "Send Font file. (Driver is Required.) (USB Only)"},
          {3, "/font_index:", 4, "(Opt) Set Font Index with /send_font."},
          {3, "/font_name:", 4, "(Opt) Set Font Name with /send_font."},
          {2, "/send_multiple_files:", 3, "Send multiple files by csv."},
          {3, "/secure_transfer_password", 2, kTransferPassword},
          {2, "/remove_font:", 4, "Remove specified font on a device. (USB Only)"},
          {2, "/remove_client_certificate:", 2, "Remove specified P12 file on the device. (USB Only)"},
          {2, "/remove_ca_certificate:", 3, "Remove specified PEM file on the device. (USB Only)"},
          {2, "/save_rpk:", 4, "Save a RPK file. Use it with bin, tq3, csv."}}},
        {"* Others:",
         {{2, "/help, --help, -h", 3, "Show help messages."},
          {2, "/error", 5, "Show the error list."},
          {2, "/reboot", 5, "Restart the printer."},
          {3, "/secure_transfer_password", 2, kTransferPassword},
          {2, "/enable_debug", 4, "Write the debug log and dump files from now on."},
          {2, "/disable_debug", 4, "Stop writing the debug log and dump files."},
          {2, "/version, --version", 3, "Show application info messages."},
          {2, "/license", 4, "Show license messages."}}},
    };

    // Counts sections so that the fourth one gets extra space after it.
    int index = 0;
    for (const UsageSection& section : sections) {
        t += "\t";
        t += section.heading;
        t += "\n\n";
        for (const UsageEntry& e : section.entries) {
            // For {2, "/ip:", 5, ...} this writes two tabs, "/ip:", five tabs, then the
            // description.
            t.append(static_cast<size_t>(e.indent), '\t');
            t += e.option;
            t.append(static_cast<size_t>(e.tabs), '\t');
            t += e.description;
            t += "\n";
        }
        // The index is raised before the compare, so the fourth section ("Query device
        // information") ends with three line ends and the others with two.
        t += ++index == 4 ? "\n\n\n" : "\n\n";
    }

    t += " Examples:\n\n";
    // Each pair is a label and the arguments that follow the program name on the next line.
    const char* examples[][2] = {
        {"Send firmware data to a printer:", " /ip:\"10.244.3.197\" /send_rpk:\"/data/firmware_v11.rpk\""},
        {"Set timeout when using USB transfer API:", " /usb_timeout:10000"},
        {"Send font data to a printer:",
         " /printer:\"Tarvell ZB-4620M(300 dpi)\" /send_font:\"/data/font_v1.ttf\" "
         "/font_index:\"2\" /font_name:\"font2\""},
    };
    for (const auto& example : examples) {
        t += "\t";
        t += example[0];
        t += "\n\t\t" + program;
        t += example[1];
        t += "\n\n";
    }
    return t;
}

// The one compiled-in resource; LoadTextResource searches only this table.
const TextResource kResources[] = {
    {kOpenSourceNoticeId, kOpenSourceNoticeBytes, kOpenSourceNoticeSize},
};

// Locale key -> notice resource, built before main runs.
const std::map<std::string, unsigned> kNoticeTable = {{"en", kOpenSourceNoticeId}};

// Guards g_localeKey, g_notice and g_noticeLoaded, which both public entry points fill on first
// use.
std::mutex g_textMutex;
std::string g_localeKey;
std::u16string g_notice;
bool g_noticeLoaded = false;

// The country a language stands for when the locale names none.
std::string DefaultCountry(const std::string& language)
{
    // For example, "ja" becomes "JP"; a language missing here is upper-cased, so "de" gives "DE".
    static const std::map<std::string, std::string> countries = {
        {"en", "US"}, {"ja", "JP"}, {"zh", "CN"}, {"ko", "KR"}, {"cs", "CZ"}, {"da", "DK"},
        {"el", "GR"}, {"he", "IL"}, {"sv", "SE"}, {"uk", "UA"}, {"vi", "VN"}, {"et", "EE"},
    };
    auto it = countries.find(language);
    if (it != countries.end()) return it->second;
    std::string upper = language;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string MakeLocaleKeyLocked()
{
    // Once set, the key is returned as is, so the locale below is changed at most once per
    // process.
    if (!g_localeKey.empty()) return g_localeKey;
    platform::UiLocale ui = platform::UiLanguage::Current();
    // An empty language counts as "en", and with no country this gives "en_US".
    std::string language = ui.language.empty() ? "en" : ui.language;
    std::string country = ui.country.empty() ? DefaultCountry(language) : ui.country;
    g_localeKey = language + "_" + country;

    // The streams and the C run-time follow the UI language when the system has a
    // locale for it; otherwise both stay as they are. Here one C run-time serves the
    // program and every library it loads, so its number conversions stay "C": a
    // decimal comma must not reach a settings file, a printer command or a converter.
    try {
        // std::locale throws std::runtime_error for a name the system lacks; the throw skips both
        // calls, so nothing is changed.
        std::locale::global(std::locale(g_localeKey + ".UTF-8"));
        // A named global locale also sets the C locale for every category, so the number category
        // is put back right after.
        std::setlocale(LC_NUMERIC, "C");
    } catch (const std::runtime_error&) {
    }
    return g_localeKey;
}

} // namespace

// The text is rebuilt on each call; nothing is cached.
std::string GetUsageText(const char* argv0) { return BuildUsageText(StartedName(argv0)); }

std::string GetUiLocaleKey()
{
    // Making the key writes the shared globals, so the lock covers all of it.
    std::lock_guard<std::mutex> lock(g_textMutex);
    return MakeLocaleKeyLocked();
}

std::u16string DecodeTextResource(const uint8_t* bytes, size_t size)
{
    std::u16string text;
    // A null pointer gives an empty text whatever `size` says.
    if (bytes == nullptr) return text;
    size_t pos = 0;
    // The mark is skipped only when more bytes follow it; a 2-byte FF FE resource decodes to the
    // single unit 0xFEFF.
    if (size > 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) pos = 2;
    // pos + 1 < size drops an odd last byte: with 5 bytes and a mark, bytes 2–3 are read, and at
    // pos 4 the loop stops.
    for (; pos + 1 < size; pos += 2) {
        char16_t unit = static_cast<char16_t>(ReadLe16(bytes + pos));
        // A NUL unit ends the text even when bytes remain.
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

std::u16string LoadTextResource(unsigned id)
{
    // A linear search of kResources; the first entry with a matching id wins.
    for (const TextResource& r : kResources)
        if (r.id == id) return DecodeTextResource(r.bytes, r.size);
    // An unknown id gives an empty text, not an error.
    return {};
}

std::u16string LoadOpenSourceNotice()
{
    std::lock_guard<std::mutex> lock(g_textMutex);
    // The flag is set even when no notice was found, so an empty result is cached too.
    if (g_noticeLoaded) return g_notice;
    // Tries the whole key, then its language, then "en": "fr_FR" misses, "fr" misses, and "en"
    // finds the notice.
    std::string key = MakeLocaleKeyLocked();
    auto it = kNoticeTable.find(key);
    if (it == kNoticeTable.end()) it = kNoticeTable.find(key.substr(0, key.find('_')));
    if (it == kNoticeTable.end()) it = kNoticeTable.find("en");
    // With no match at all, an empty notice is stored.
    g_notice = it != kNoticeTable.end() ? LoadTextResource(it->second) : std::u16string();
    g_noticeLoaded = true;
    return g_notice;
}

bool GetVersionStrings(std::string* productName, std::string* productVersion)
{
    // Both pointers are checked before either is written, so a failure leaves both strings
    // unchanged.
    if (productName == nullptr || productVersion == nullptr) return false;
    *productName = "Tarvell Zentag Command Line Tool";
    *productVersion = std::to_string(ZENTAG_VERSION_MAJOR) + "." + std::to_string(ZENTAG_VERSION_MINOR) + "." +
                      std::to_string(ZENTAG_VERSION_PATCH) + ".0";
    return true;
}
