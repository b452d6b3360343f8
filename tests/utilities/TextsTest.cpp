/*
 * Checks the program's texts. The usage text must match byte for byte. The open-source notice
 * resource, decoded from UTF-16, must be ASCII with CR LF line ends and carry the cJSON licence.
 * The raw resource decoder is checked on byte order marks, NUL ends and odd lengths. The version
 * strings are checked against the project version.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/Texts.h"

namespace {

// The usage text, written out line by line.
const char* const kUsage =
    "-----------------------------------------------------------------------\n"
    " Tarvell Zentag Command Tool [Ver.2.00]\n"
    "-----------------------------------------------------------------------\n"
    "\n"
    " Usage:\n"
    "\n"
    "\tZentag.exe\t[ /ip:\"IP Address or HostName\" | /printer:\"PrinterName\" ]\n"
    "\t\t\t[ /get_fonts | /send_rpk:\"file\" | /send_font:\"file\" |...]\n"
    "\n"
    " Options:\n"
    "\n"
    "\t* Specify the target device:\n"
    "\n"
    "\t\t/ip:\t\t\t\t\tSpecify the IP address or the host name.\n"
    "\t\t/printer:\t\t\t\tSpecify the target printer name.\n"
    "\n"
    "\n"
    "\t* Set:\n"
    "\n"
    "\t\t/mib_try_count:\t\t\t\t(Opt) Specify the number of MIB tries for information acquisition when sending "
    "files using LAN.\n"
    "\t\t/usb_timeout:\t\t\t\tCustomize the timeout when using USB transfer API.\n"
    "\n"
    "\n"
    "\t* Query device status:\n"
    "\n"
    "\t\t/get_mdm_status\t\t\t\tGet MDM mode status. (Networks Only)\n"
    "\t\t/get_current_mediainfo\t\t\tGet media paper type, width and length.\n"
    "\t\t/read_buffer\t\t\t\tGet printer buffer data. (USB Only)\n"
    "\t\t\t/read_byte_count:\t\t\t(Opt) Set read count with /read_buffer.\n"
    "\n"
    "\n"
    "\t* Query device information:\n"
    "\n"
    "\t\t/get_devicename\t\t\t\tGet device name.\n"
    "\t\t/get_firmwarever\t\t\tGet firmware version.\n"
    "\t\t/get_countrycode\t\t\tGet country code.\n"
    "\t\t/get_free_memory\t\t\tGet free memory.\n"
    "\t\t\t/secure_transfer_password\t\t(Opt) Set printer's login password. (Networks Only)\n"
    "\t\t/get_totalpage\t\t\t\tGet total page count.\n"
    "\t\t/get_total_memory\t\t\tGet total memory.\n"
    "\t\t\t/secure_transfer_password\t\t(Opt) Set printer's login password. (Networks Only)\n"
    "\t\t/get_fonts\t\t\t\tGet registered fonts. (USB Only)\n"
    "\t\t/get_client_certificates\t\tGet registered fonts. (USB Only)\n"
    "\t\t/get_ca_certificates\t\t\tGet registered fonts. (USB Only)\n"
    "\n"
    "\n"
    "\n"
    "\t* Firmware/Template/Font/Database configuration/management:\n"
    "\n"
    "\t\t/save_bin:\t\t\t\tSave a BIN file with ttf or otf.\n"
    "\t\t\t/font_index:\t\t\t\t(Opt) Set Font Index with /send_font.\n"
    "\t\t\t/font_name:\t\t\t\t(Opt) Set Font Name with /send_font.\n"
    "\t\t/send_tqz:\t\t\t\tSend TQZ file. (Firmware/Template) (USB Only)\n"
    "\t\t/send_tq3:\t\t\t\tSend TQ3 file. (Firmware/Template) (USB Only)\n"
    "\t\t/send_client_certificate:\t\tSend P12 file. (USB Only)\n"
    "\t\t\t/password\t\t\t\t(Opt) Set Certificate file password. (USB Only)\n"
    "\t\t/send_ca_certificate:\t\t\tSend PEM file. (USB Only)\n"
    "\t\t/send_rpk:\t\t\t\tSend RPK file. (Firmware/Template)\n"
    "\t\t\t/secure_transfer_password\t\t(Opt) Set printer's login password. (Networks Only)\n"
    "\t\t/send_bin:\t\t\t\tSend BIN file. (Firmware/Template)\n"
    "\t\t\t/secure_transfer_password\t\t(Opt) Set printer's login password. (Networks Only)\n"
    "\t\t/send_csv:\t\t\t\tSend CSV file. (Driver is Required.)\n"
    "\t\t\t/secure_transfer_password\t\t(Opt) Set printer's login password. (Networks Only)\n"
    "\t\t/send_font:\t\t\t\tSend Font file. (Driver is Required.) (USB Only)\n"
    "\t\t\t/font_index:\t\t\t\t(Opt) Set Font Index with /send_font.\n"
    "\t\t\t/font_name:\t\t\t\t(Opt) Set Font Name with /send_font.\n"
    "\t\t/send_multiple_files:\t\t\tSend multiple files by csv.\n"
    "\t\t\t/secure_transfer_password\t\t(Opt) Set printer's login password. (Networks Only)\n"
    "\t\t/get_fonts\t\t\t\tGet all fonts on a device.\n"
    "\t\t/remove_font:\t\t\t\tRemove specified font on a device. (USB Only)\n"
    "\t\t/remove_client_certificate:\t\tRemove specified P12 file on the device. (USB Only)\n"
    "\t\t/remove_ca_certificate:\t\t\tRemove specified PEM file on the device. (USB Only)\n"
    "\t\t/save_rpk:\t\t\t\tSave a RPK file. Use it with bin, tq3, csv.\n"
    "\n"
    "\n"
    "\t* Others:\n"
    "\n"
    "\t\t/help\t\t\t\t\tShow help messages.\n"
    "\t\t/error\t\t\t\t\tShow the error list.\n"
    "\t\t/reboot\t\t\t\t\tRestart the printer.\n"
    "\t\t\t/secure_transfer_password\t\t(Opt) Set printer's login password. (Networks Only)\n"
    "\t\t/version\t\t\t\tShow application info messages.\n"
    "\t\t/license\t\t\t\tShow license messages.\n"
    "\n"
    "\n"
    " Examples:\n"
    "\n"
    "\tSend firmware data to a printer:\n"
    "\t\tZentag.exe /ip:\"10.244.3.197\" /send_rpk:\"c:\\data\\firmware_v11.rpk\"\n"
    "\n"
    "\tSet timeout when using USB transfer API:\n"
    "\t\tZentag.exe /usb_timeout:10000\n"
    "\n"
    "\tSend font data to a printer:\n"
    "\t\tZentag.exe /printer:\"Tarvell ZB-4620M(300 dpi)\" /send_font:\"c:\\data\\font_v1.ttf\" /font_index:\"2\" "
    "/font_name:\"font2\"\n"
    "\n";

TEST(Texts, UsageTextIsExact)
{
    // GetUsageText returns a reference, bound here without a copy.
    const std::string& usage = GetUsageText();
    EXPECT_EQ(usage, kUsage);
    // The dashes line really is 71 long.
    EXPECT_EQ(usage.find('\n'), 71u);
}

// Maps each UTF-16 unit below 0x80 to the same char and anything else to '?'; the ASCII check
// above runs first, so nothing gets replaced.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(Texts, NoticeNamesCJsonAndCarriesItsWholeMitLicenceInAsciiCrLfLines)
{
    // The decoded notice must not start with a byte order mark, so a leading mark is dropped when
    // text follows it.
    std::u16string notice = LoadTextResource(kOpenSourceNoticeId);
    ASSERT_FALSE(notice.empty());
    EXPECT_NE(notice[0], u'\uFEFF');
    for (char16_t c : notice) ASSERT_LT(c, 0x80) << "ASCII only";
    std::string text = Narrow(notice);
    // rfind from position 0 is true only if the text starts with this sentence.
    EXPECT_EQ(text.rfind("This program includes the open-source software cJSON", 0), 0u) << text;
    for (const char* part : {
             "Copyright (c) ",
             "Dave Gamble and cJSON contributors\r\n",
             "Permission is hereby granted, free of charge, to any person obtaining a\r\n",
             "The above copyright notice and this permission notice shall be included in\r\n",
             "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part;
    // 27 is the length of "DEALINGS IN THE SOFTWARE.\r\n", so the text must end exactly there.
    EXPECT_EQ(text.substr(text.size() - 27), "DEALINGS IN THE SOFTWARE.\r\n") << text;
    EXPECT_EQ(text.find(" * "), std::string::npos) << "comment marks are stripped";
    // Every line feed must follow a carriage return, so no line ends with a bare LF.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    }
    // LoadOpenSourceNotice gives the same text as loading the resource by its id.
    EXPECT_EQ(LoadOpenSourceNotice(), notice);
    // Another id gives an empty string rather than an error.
    EXPECT_TRUE(LoadTextResource(114).empty());
}

TEST(Texts, ResourcesDecodeTheSameWithAndWithoutByteOrderMark)
{
    struct Case {
        const char* name;
        std::basic_string<uint8_t> bytes;
        std::u16string text;
    } cases[] = {
        {"with mark", {0xFF, 0xFE, 'H', 0, 'i', 0}, u"Hi"},
        {"without mark", {'H', 0, 'i', 0}, u"Hi"},
        {"ends at NUL", {0xFF, 0xFE, 'H', 0, 0, 0, 'i', 0}, u"H"},
        {"non-ASCII unit", {0xE9, 0x00, 0x00, 0x4E}, u"\u00E9\u4E00"},
        {"odd last byte dropped", {'H', 0, 'i'}, u"H"},
        {"a mark alone is text", {0xFF, 0xFE}, u"\uFEFF"},
        {"empty", {}, u""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeTextResource(c.bytes.data(), c.bytes.size()), c.text) << c.name;
    // A null pointer gives empty text even with a nonzero length.
    EXPECT_TRUE(DecodeTextResource(nullptr, 4).empty());
}

TEST(Texts, VersionStringsComeFromTheProjectVersion)
{
    std::string name = "unchanged";
    std::string version = "unchanged";
    // Without a name to fill, the call fails and leaves the version untouched.
    EXPECT_FALSE(GetVersionStrings(nullptr, &version));
    EXPECT_EQ(version, "unchanged");
    ASSERT_TRUE(GetVersionStrings(&name, &version));
    EXPECT_EQ(name, "Tarvell Zentag Command Line Tool");
    // The version is the project version with ".0" appended, which must give four parts, hence
    // three dots.
    EXPECT_EQ(version, ZENTAG_VERSION_STRING ".0");
    int dots = 0;
    for (char c : version) dots += c == '.';
    EXPECT_EQ(dots, 3);
}

} // namespace
