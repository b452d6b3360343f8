#pragma once
// The parsed command line: filled by ParseCommandLine, read by the run.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/memory/SecureClear.h"

struct CommandArgs {
    // The passwords are cleared, not merely freed, when the record goes.
    ~CommandArgs()
    {
        platform::SecureClear(password);
        platform::SecureClear(secure_transfer_password);
    }

    std::string ip;
    std::string printer;
    std::string send_bin;
    std::string send_font;
    std::string send_csv;
    std::string send_rpk;
    std::string send_tqz;
    std::string send_tq3;
    std::string remove_font;
    std::string debug_mode; // "Enable", "Disable" or empty
    std::string save_bin;
    std::string save_rpk;
    std::string send_multiple_files;
    std::vector<std::string> file_list; // built by the run for /send_multiple_files:
    std::string send_client_certificate;
    std::string send_ca_certificate;
    std::string remove_client_certificate;
    std::string remove_ca_certificate;
    std::string password;                 // never logged
    std::string secure_transfer_password; // never logged
    int32_t font_index = -1;
    int32_t usb_timeout = 0;
    std::string font_name;
    int32_t convert_language = 0;
    bool get_current_mediainfo = false;
    bool get_fonts = false;
    bool get_devicename = false;
    bool get_firmwarever = false;
    bool get_countrycode = false;
    bool get_mdm_status = false;
    bool get_totalpage = false;
    bool help = false;
    bool error = false;
    bool license = false;
    bool reboot = false;
    bool get_free_memory = false;
    bool get_total_memory = false;
    bool check_country_code = true;
    bool version = false;
    int32_t mib_try_count = 0;
    bool read_buffer = false;
    int32_t read_byte_count = 1024;
    bool get_client_certificates = false;
    bool get_ca_certificates = false;
    // The length of each file-path value as typed (trimmed), by option text
    // ("/send_rpk:"): the run's length check is about what the user typed, not
    // about the program folder put in front of a bare name.
    std::map<std::string, std::size_t> typed_lengths;
    // Where a bare file name was looked for, by the path the run uses: the working
    // directory's file and the program folder's (only names looked for in both).
    std::map<std::string, std::vector<std::string>> tried_paths;
};
