// The command-line parser: each value treatment, the numeric clamps and refusals,
// the case rules, the address rule, the program-name modes and the first refusal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "TestRoot.h"
#include "cli/CommandLineParser.h"
#include "common/SavedFile.h"

namespace {

// Returns the folder of the running test program, trailing slash included, read from
// /proc/self/exe. Bare-name expectations are built on this folder, not on the folder in the argv0
// that Parse passes. The result is empty when the link cannot be read.
std::string OwnFolder()
{
    char path[4096];
    // readlink writes no terminator, so the string is built from the returned length n.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string();
    std::string exe(path, static_cast<std::size_t>(n));
    // rfind + 1 keeps the slash. With no slash, npos + 1 wraps to 0 and the folder comes out
    // empty.
    return exe.substr(0, exe.rfind('/') + 1);
}

// Holds one parse's outputs. bad starts as "<untouched>" so a test can tell whether the parser
// wrote it, and result starts at kResultSuccess.
struct Parsed {
    bool ok = false;
    CommandArgs args;
    std::string bad = "<untouched>";
    ResultCode result = kResultSuccess;
};

class CommandLineParserTest : public ::testing::Test {
protected:
    // Builds a null-terminated argv that points into storage, which must outlive the call. argv0
    // defaults to the program's own name, which with no arguments asks for help (see
    // ProgramNameModes).
    Parsed Parse(const std::vector<std::string>& arguments, const std::string& argv0 = "/opt/zentag/Zentag")
    {
        std::vector<std::string> storage{argv0};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // data() gives the writable char* that argv needs. storage is not resized after this loop,
        // so the pointers stay valid.
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        Parsed p;
        p.ok = ParseCommandLine(static_cast<int>(storage.size()), argv.data(), &p.args, &p.bad, &p.result);
        return p;
    }

    void InstallQueue(const std::string& name)
    {
        // Writes a registry export holding one print queue of that name, on port USB001, into the
        // test root. ProgramNameModes relies on it to match a program name to a queue.
        root_.WriteFile("system/HKLM.reg",
                        "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" +
                            name + "]\r\n\"Port\"=\"USB001\"\r\n\"Printer Driver\"=\"Tarvell HX-5170K\"\r\n");
    }

    harness::TestRoot root_;
    // Declared after root_ because it is built from root_.Environment(), and members are
    // initialised in declaration order.
    harness::ScopedProcessEnvironment env_{root_.Environment()};
};

// field is a pointer to member, so one table can check every string option of CommandArgs.
struct StringCase {
    const char* argument;
    std::string CommandArgs::*field;
    bool inProgramFolder; // expected value is the program folder followed by `expected`
    const char* expected;
};

TEST_F(CommandLineParserTest, StringOptionsStoreTheirTreatedValue)
{
    const std::string folder = OwnFolder();
    ASSERT_FALSE(folder.empty());
    // Trimming strips blanks and both kinds of quote in layers, as in ' "/data/x.bin" ', yet a
    // value made only of them, such as ' ', is kept as typed. An empty /send_bin: still gets the
    // folder, and empty removal and list options become ZERO and NULL.
    const StringCase cases[] = {
        // Trim, Folder, NULL: a bare name that the working directory lacks lies in
        // the program's folder.
        {"/send_bin:firmware.bin", &CommandArgs::send_bin, true, "firmware.bin"},
        {"/send_bin:./firmware.bin", &CommandArgs::send_bin, false, "./firmware.bin"},
        {"/send_bin:.\\firmware.bin", &CommandArgs::send_bin, false, ".\\firmware.bin"},
        {"/send_bin:", &CommandArgs::send_bin, true, ""},
        {"/send_bin:' \"/data/x.bin\" '", &CommandArgs::send_bin, false, "/data/x.bin"},
        {"/send_bin:'\"firmware.bin\"'", &CommandArgs::send_bin, true, "firmware.bin"},
        {"/send_font:a.ttf", &CommandArgs::send_font, true, "a.ttf"},
        {"/send_csv:a.csv", &CommandArgs::send_csv, true, "a.csv"},
        {"/send_rpk:a.rpk", &CommandArgs::send_rpk, true, "a.rpk"},
        {"/send_tqz:a.tqz", &CommandArgs::send_tqz, true, "a.tqz"},
        {"/send_tq3:a.tq3", &CommandArgs::send_tq3, true, "a.tq3"},
        {"/save_rpk:a.bin", &CommandArgs::save_rpk, true, "a.bin"},
        {"/save_bin:a.ttf", &CommandArgs::save_bin, true, "a.ttf"},
        {"/send_client_certificate:c.p12", &CommandArgs::send_client_certificate, true, "c.p12"},
        {"/send_ca_certificate:/etc/c.pem", &CommandArgs::send_ca_certificate, false, "/etc/c.pem"},
        // Trim, ZERO.
        {"/remove_font:", &CommandArgs::remove_font, false, "ZERO"},
        {"/remove_font:\" 3 \"", &CommandArgs::remove_font, false, "3"},
        {"/remove_font:*", &CommandArgs::remove_font, false, "*"},
        {"/remove_client_certificate:", &CommandArgs::remove_client_certificate, false, "ZERO"},
        {"/remove_ca_certificate: 2 ", &CommandArgs::remove_ca_certificate, false, "2"},
        // Trim, NULL, no folder: the value may be a list.
        {"/send_multiple_files:a.rpk,b.tq3", &CommandArgs::send_multiple_files, false, "a.rpk,b.tq3"},
        {"/send_multiple_files:", &CommandArgs::send_multiple_files, false, "NULL"},
        // Trim only; a value made only of trimmed characters stays as it is.
        {"/printer:\"Label 1\"", &CommandArgs::printer, false, "Label 1"},
        {"/printer:' '", &CommandArgs::printer, false, "' '"},
        {"/ip: 10.0.0.1 ", &CommandArgs::ip, false, "10.0.0.1"},
        {"/password:' s3cret '", &CommandArgs::password, false, "s3cret"},
        {"/secure_transfer_password:\"pw\"", &CommandArgs::secure_transfer_password, false, "pw"},
        // Only double quotes leave a font name.
        {"/font_name:\"My Font\"", &CommandArgs::font_name, false, "My Font"},
        {"/font_name:' x '", &CommandArgs::font_name, false, "' x '"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.argument);
        Parsed p = Parse({c.argument});
        ASSERT_TRUE(p.ok);
        // With inProgramFolder set, the expectation is folder + expected: "firmware.bin" becomes
        // the test program's folder followed by firmware.bin, since the working directory lacks
        // that file.
        EXPECT_EQ(p.args.*c.field, (c.inProgramFolder ? folder : std::string()) + c.expected);
    }
}

TEST_F(CommandLineParserTest, ABareFileNameIsTheWorkingDirectorysFileBeforeTheProgramFolders)
{
    const std::string folder = OwnFolder();
    harness::TestRoot root;
    root.WriteFile("work/here.csv", "a,b\n");
    root.WriteFile("work/sub/x.csv", "a,b\n");
    const std::string working = root.PathOf("work") + "/";
    SetWorkingFolderForTesting(&working);
    // Covers the four resolution cases: here.csv exists in work, gone.csv exists nowhere,
    // sub/x.csv has a folder part, and sub is a folder inside work.
    Parsed here = Parse({"/send_csv:here.csv", "/save_rpk:'gone.csv'", "/send_bin:sub/x.csv", "/send_rpk:sub"});
    // Reset before the asserts, so that an ASSERT returning early cannot leave the override in
    // place for later tests.
    SetWorkingFolderForTesting(nullptr);
    ASSERT_TRUE(here.ok);
    EXPECT_EQ(here.args.send_csv, working + "here.csv");
    // A name found in neither place falls to the program folder.
    EXPECT_EQ(here.args.save_rpk, folder + "gone.csv");
    // A name with a folder stands as typed; a folder in the working directory is an entry there.
    EXPECT_EQ(here.args.send_bin, "sub/x.csv");
    EXPECT_EQ(here.args.send_rpk, working + "sub");
    // Where a name was looked for in both places is kept for the line about a missing file.
    EXPECT_EQ(here.args.tried_paths, (std::map<std::string, std::vector<std::string>>{
                                         {folder + "gone.csv", {working + "gone.csv", folder + "gone.csv"}}}));
    // Records 8, the length of gone.csv once its quotes are trimmed and before any folder is
    // added.
    EXPECT_EQ(here.args.typed_lengths.at("/save_rpk:"), 8u);
}

struct NumberCase {
    const char* argument;
    int32_t CommandArgs::*field;
    int32_t expected;
};

TEST_F(CommandLineParserTest, NumericOptionsAreClampedOrKept)
{
    const NumberCase cases[] = {
        {"/usb_timeout:500", &CommandArgs::usb_timeout, 2000},
        {"/usb_timeout:0", &CommandArgs::usb_timeout, 2000},
        {"/usb_timeout:2000", &CommandArgs::usb_timeout, 2000},
        {"/usb_timeout:8000", &CommandArgs::usb_timeout, 8000},
        {"/usb_timeout:20000", &CommandArgs::usb_timeout, 20000},
        {"/usb_timeout:99999", &CommandArgs::usb_timeout, 20000},
        {"/usb_timeout:99999999999999999999", &CommandArgs::usb_timeout, 20000},
        {"/mib_try_count:1", &CommandArgs::mib_try_count, 2},
        {"/mib_try_count:5", &CommandArgs::mib_try_count, 5},
        {"/mib_try_count:31", &CommandArgs::mib_try_count, 30},
        {"/read_byte_count:0", &CommandArgs::read_byte_count, 1024},
        {"/read_byte_count:5", &CommandArgs::read_byte_count, 5},
        {"/read_byte_count:99999999999", &CommandArgs::read_byte_count, 2147483647},
        // The index is stored unclamped; its range is the font operation's check.
        {"/font_index:7", &CommandArgs::font_index, 7},
        {"/font_index:300", &CommandArgs::font_index, 300},
        {"/font_index:007", &CommandArgs::font_index, 7},
        {"/font_index:99999999999", &CommandArgs::font_index, 2147483647},
        {"/font_index", &CommandArgs::font_index, -1},
        {"/font_index:", &CommandArgs::font_index, -1},
        {"/font_indexes", &CommandArgs::font_index, -1},
    };
    // usb_timeout is held to 2000..20000, so 0 and 500 rise to 2000 and 99999 falls to 20000.
    // mib_try_count is held to 2..30. read_byte_count turns 0 into 1024. Numbers past 32 bits
    // saturate to 20000 or 2147483647 rather than wrap. /font_index, /font_index: and
    // /font_indexes are all accepted and leave -1.
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.argument);
        Parsed p = Parse({c.argument});
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.args.*c.field, c.expected);
    }
}

struct RefusalCase {
    std::vector<std::string> arguments;
    const char* bad;
    ResultCode result; // -1: no code of its own (the run makes it 101)
};

TEST_F(CommandLineParserTest, FirstRefusedArgumentIsReportedWithItsCode)
{
    const RefusalCase cases[] = {
        {{"/usb_timeout:5s"}, "/usb_timeout:5s", 0},
        {{"/usb_timeout:"}, "/usb_timeout:", 0},
        {{"/usb_timeout: 5"}, "/usb_timeout: 5", 0}, // digits are not trimmed
        {{"/mib_try_count:x"}, "/mib_try_count:x", 0},
        {{"/read_byte_count:-1"}, "/read_byte_count:-1", 0},
        {{"/font_index:abc"}, "/font_index:abc", 118},
        {{"/font_index:-1"}, "/font_index:-1", 118},
        {{"/font_index: 1"}, "/font_index: 1", 118},
        // Prefix options keep their letter case; word options must match whole.
        {{"/IP:10.0.0.1"}, "/IP:10.0.0.1", kResultSuccess},
        {{"/Send_Bin:a.bin"}, "/Send_Bin:a.bin", kResultSuccess},
        {{"/send_bin"}, "/send_bin", kResultSuccess},
        {{"/helpme"}, "/helpme", kResultSuccess},
        {{"help"}, "help", kResultSuccess},
        {{"/get_fonts:"}, "/get_fonts:", kResultSuccess},
        {{""}, "", kResultSuccess},
        // The parser stops at the first refusal.
        {{"/help", "/bogus", "/usb_timeout:5s"}, "/bogus", kResultSuccess},
        {{"/usb_timeout:5s", "/bogus"}, "/usb_timeout:5s", 0},
        {{"/version", "", "/bogus"}, "", kResultSuccess},
    };
    // Numeric options refuse anything but plain digits, with code 0, while /font_index refuses
    // with 118. Unknown words, a prefix option in the wrong letter case, a word option with a
    // colon, and an empty argument set no code, so result stays kResultSuccess.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.bad);
        Parsed p = Parse(c.arguments);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.bad, c.bad);
        // Parsed starts at kResultSuccess, so kResultSuccess here means the refusal carries no
        // code of its own.
        EXPECT_EQ(p.result, c.result);
    }
}

TEST_F(CommandLineParserTest, ArgumentsAfterARefusalAreNotLookedAt)
{
    // Flags are set as arguments are read and parsing stops at the refusal, so /get_fonts before
    // it is already set and /reboot after it is not.
    Parsed p = Parse({"/get_fonts", "/bogus", "/reboot"});
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.args.get_fonts);
    EXPECT_FALSE(p.args.reboot);
}

struct WordCase {
    const char* option;
    bool CommandArgs::*field;
};

TEST_F(CommandLineParserTest, WordOptionsSetTheirFlagInAnyLetterCase)
{
    const WordCase cases[] = {
        {"/get_current_mediainfo", &CommandArgs::get_current_mediainfo},
        {"/get_fonts", &CommandArgs::get_fonts},
        {"/get_devicename", &CommandArgs::get_devicename},
        {"/get_firmwarever", &CommandArgs::get_firmwarever},
        {"/get_countrycode", &CommandArgs::get_countrycode},
        {"/get_mdm_status", &CommandArgs::get_mdm_status},
        {"/get_totalpage", &CommandArgs::get_totalpage},
        {"/reboot", &CommandArgs::reboot},
        {"/error", &CommandArgs::error},
        {"/license", &CommandArgs::license},
        {"/get_free_memory", &CommandArgs::get_free_memory},
        {"/get_total_memory", &CommandArgs::get_total_memory},
        {"/help", &CommandArgs::help},
        {"/version", &CommandArgs::version},
        {"/read_buffer", &CommandArgs::read_buffer},
        {"/get_client_certificates", &CommandArgs::get_client_certificates},
        {"/get_ca_certificates", &CommandArgs::get_ca_certificates},
    };
    // Each option is tried as written, all in upper case, and with the first letter after the
    // slash raised, e.g. /Get_fonts. The inner check compares every listed flag with a default
    // CommandArgs that has only this one set.
    for (const WordCase& c : cases) {
        std::string upper = c.option;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        std::string mixed = c.option;
        mixed[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[1])));
        for (const std::string& spelling : {std::string(c.option), upper, mixed}) {
            SCOPED_TRACE(spelling);
            Parsed p = Parse({spelling});
            ASSERT_TRUE(p.ok);
            EXPECT_TRUE(p.args.*c.field);
            // Nothing else is switched on by it.
            CommandArgs expected;
            expected.*c.field = true;
            for (const WordCase& other : cases) EXPECT_EQ(p.args.*other.field, expected.*other.field) << other.option;
        }
    }
}

// The spellings of a Linux program's help and version, exactly as written; others
// that resemble them are refused as any unknown argument is.
TEST_F(CommandLineParserTest, LinuxHelpAndVersionSpellingsActAsTheOptions)
{
    const WordCase cases[] = {
        {"--help", &CommandArgs::help},
        {"-h", &CommandArgs::help},
        {"--version", &CommandArgs::version},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.option);
        // Each is given after /get_fonts to show it adds to the other options. help and version
        // must differ, so exactly one of them was set.
        Parsed p = Parse({"/get_fonts", c.option});
        ASSERT_TRUE(p.ok);
        EXPECT_TRUE(p.args.*c.field);
        EXPECT_TRUE(p.args.get_fonts);
        EXPECT_NE(p.args.help, p.args.version);
    }
    // Case changes, single-dash long forms, a form with a value, and near spellings are all
    // refused as unknown.
    for (const char* other : {"--HELP", "-H", "--Version", "-help", "--help=all", "-v", "--versions"}) {
        SCOPED_TRACE(other);
        Parsed p = Parse({other});
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.bad, other);
    }
}

TEST_F(CommandLineParserTest, DebugSwitchOptions)
{
    EXPECT_EQ(Parse({"/ENABLE_DEBUG"}).args.debug_mode, "Enable");
    EXPECT_EQ(Parse({"/Disable_Debug"}).args.debug_mode, "Disable");
    // Both debug options ignore case, and the later one wins.
    EXPECT_EQ(Parse({"/enable_debug", "/disable_debug"}).args.debug_mode, "Disable");
}

TEST_F(CommandLineParserTest, DefaultsOfAnEmptyCommandLineUnderAnotherName)
{
    // A lower-case program name is not the program's own name, so an empty command line under it
    // does not ask for help. The other values are CommandArgs defaults, e.g. font_index -1 and
    // read_byte_count 1024.
    Parsed p = Parse({}, "/opt/zentag/zentag");
    ASSERT_TRUE(p.ok);
    const CommandArgs& a = p.args;
    EXPECT_FALSE(a.help);
    EXPECT_TRUE(a.ip.empty());
    EXPECT_TRUE(a.printer.empty());
    EXPECT_EQ(a.font_index, -1);
    EXPECT_EQ(a.usb_timeout, 0);
    EXPECT_EQ(a.mib_try_count, 0);
    EXPECT_EQ(a.read_byte_count, 1024);
    EXPECT_EQ(a.convert_language, 0);
    EXPECT_TRUE(a.check_country_code);
    EXPECT_TRUE(a.file_list.empty());
}

struct AddressCase {
    const char* programName;
    std::vector<std::string> arguments;
    const char* expected;
};

TEST_F(CommandLineParserTest, AddressRuleKeepsAHostNameAgainstADottedAddress)
{
    const AddressCase cases[] = {
        {"IP_10.0.0.5", {}, "10.0.0.5"},
        {"IP_10.0.0.5", {"/ip:printer.local"}, "printer.local"},
        {"IP_10.0.0.5", {"/ip:10.0.0.7"}, "10.0.0.7"},
        {"IP_printer.local", {"/ip:10.0.0.7"}, "printer.local"},
        {"Zentag", {"/ip:printer.local", "/ip:10.0.0.7"}, "printer.local"},
        {"Zentag", {"/ip:10.0.0.7", "/ip:printer.local"}, "printer.local"},
        {"Zentag", {"/ip:10.0.0.7", "/ip:10.0.0.8"}, "10.0.0.8"},
        {"Zentag", {"/ip:host-a", "/ip:host-b"}, "host-b"},
        {"Zentag", {"/ip:'10.0.0.7'", "/ip:\"host\""}, "host"},
    };
    // A later /ip: replaces a dotted address, but once a host name is held a dotted address no
    // longer replaces it. One host name does replace another, and quotes are trimmed before the
    // comparison.
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(std::string(c.programName) + " " + (c.arguments.empty() ? "" : c.arguments.back()));
        Parsed p = Parse(c.arguments, std::string("/opt/zentag/") + c.programName);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.args.ip, c.expected);
    }
}

struct NameCase {
    const char* argv0;
    bool help;
    const char* printer;
    const char* ip;
};

TEST_F(CommandLineParserTest, ProgramNameModes)
{
    // Only this exact queue name is installed, so "Label 1" selects the queue and "label 1" does
    // not.
    InstallQueue("Label 1");
    const NameCase cases[] = {
        {"/opt/zentag/Zentag", true, "", ""},
        {"Zentag", true, "", ""},
        {"/opt/zentag/zentag", false, "", ""}, // its own name only in its own letter case
        {"/opt/zentag/ZENTAG", false, "", ""},
        {"/opt/zentag/Label 1", false, "Label 1", ""},
        {"/opt/zentag/label 1", false, "", ""}, // a queue name compares in its case too
        {"/opt/zentag/IP_10.0.0.5", false, "", "10.0.0.5"},
        {"/opt/zentag/IP_10.0.0.5.exe", false, "", "10.0.0.5"},
        {"/opt/zentag/IP_1", false, "", ""}, // too short
        {"/opt/zentag/IP_ab", false, "", "ab"},
        {"/opt/zentag/ip_10.0.0.5", false, "", ""},
        {"/opt/zentag/IP_' 10.0.0.5'", false, "", "10.0.0.5"},
    };
    // Only Zentag in its exact case asks for help. A name equal to an installed queue sets
    // printer. IP_ followed by at least two characters sets ip, dropping a trailing .exe and
    // trimming quotes and blanks; IP_1 is too short and ip_ is not recognised.
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.argv0);
        Parsed p = Parse({}, c.argv0);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.args.help, c.help);
        EXPECT_EQ(p.args.printer, c.printer);
        EXPECT_EQ(p.args.ip, c.ip);
    }
}

TEST_F(CommandLineParserTest, AQueueNamedLikeAnAddressIsTakenAsTheQueue)
{
    InstallQueue("IP_10.0.0.9");
    // A name that is both an installed queue and an IP_ form is taken as the queue, and ip stays
    // empty.
    Parsed p = Parse({"/get_devicename"}, "/opt/zentag/IP_10.0.0.9");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.args.printer, "IP_10.0.0.9");
    EXPECT_EQ(p.args.ip, "");
}

TEST_F(CommandLineParserTest, OwnNameWithArgumentsDoesNotAskForHelp)
{
    // Any argument after the program's own name turns off the help it would ask for alone.
    Parsed p = Parse({"/get_fonts"});
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.args.help);
}

TEST_F(CommandLineParserTest, FontNameDefaultsToTheFontFilesName)
{
    EXPECT_EQ(Parse({"/save_bin:C:\\fonts\\brasko.ttf"}).args.font_name, "brasko.ttf");
    EXPECT_EQ(Parse({"/send_font:/data/fonts/f.otf"}).args.font_name, "f.otf");
    EXPECT_EQ(Parse({"/send_font:/data/a.ttf", "/save_bin:/data/b.ttf"}).args.font_name, "b.ttf");
    EXPECT_EQ(Parse({"/save_bin:/data/b.ttf", "/font_name:\"Mine\""}).args.font_name, "Mine");
    EXPECT_EQ(Parse({"/font_name:Mine", "/send_font:/data/a.ttf"}).args.font_name, "Mine");
    EXPECT_EQ(Parse({"/send_bin:/data/a.bin"}).args.font_name, "");
}

TEST_F(CommandLineParserTest, RepeatedOptionsOverwriteStringsAndKeepFlags)
{
    // String options keep the last value given, and a repeated flag stays set.
    Parsed p = Parse({"/send_rpk:/a.rpk", "/get_fonts", "/send_rpk:/b.rpk", "/get_fonts"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.args.send_rpk, "/b.rpk");
    EXPECT_TRUE(p.args.get_fonts);
}

TEST_F(CommandLineParserTest, OverlongValuesAreKeptWholeAndRefusedWhole)
{
    // No length limit applies: a 100005-character path and a 70000-character printer name are kept
    // whole, a 200001-character unknown argument is reported whole, and 50000 nines saturate to
    // the timeout's 20000.
    const std::string longPath = "/" + std::string(100000, 'p') + ".rpk";
    Parsed ok = Parse({"/send_rpk:" + longPath, "/printer:" + std::string(70000, 'q')});
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.args.send_rpk, longPath);
    EXPECT_EQ(ok.args.printer.size(), 70000u);

    const std::string longBad = "/" + std::string(200000, 'x');
    Parsed bad = Parse({longBad});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.bad, longBad);

    Parsed digits = Parse({"/usb_timeout:" + std::string(50000, '9')});
    ASSERT_TRUE(digits.ok);
    EXPECT_EQ(digits.args.usb_timeout, 20000);
}

TEST_F(CommandLineParserTest, NullPointersAreRefused)
{
    char name[] = "Zentag";
    char* argv[] = {name, nullptr};
    CommandArgs args;
    std::string bad;
    ResultCode result = kResultSuccess;
    // Each null is refused on its own while the other pointers are valid.
    EXPECT_FALSE(ParseCommandLine(1, nullptr, &args, &bad, &result));
    EXPECT_FALSE(ParseCommandLine(1, argv, nullptr, &bad, &result));
}

TEST(MaskSecretArgument, HidesTheValueOfEveryOptionNamedLikeAPassword)
{
    const struct {
        const char* argument;
        const char* logged;
    } cases[] = {
        {"/password:s3cret", "/password:***"},
        {"/password:", "/password:***"},
        {"/PASSWORD:s3cret", "/PASSWORD:***"},
        {"/Password:s3cret", "/Password:***"},
        {"/secure_transfer_password:pw", "/secure_transfer_password:***"},
        {"/SECURE_TRANSFER_PASSWORD:pw", "/SECURE_TRANSFER_PASSWORD:***"},
        {" /password:s3cret", " /password:***"},
        {"\"' /Secure_Transfer_Password:pw", "\"' /Secure_Transfer_Password:***"},
        // Mistyped forms that the parser refuses carry the secret all the same.
        {"/password=s3cret", "/password=***"},
        {"/passwrd:s3cret", "/passwrd:***"},
        {"/secure_transfer_password=s3:cr=et", "/secure_transfer_password=***"},
        {"/PassPhrase:a=b", "/PassPhrase:***"},
        {"x/password:s3cret", "x/password:***"},
        {"/password", "***"},
        {"/passwors3cret", "***"},
        {"'/PASS'", "***"},
        // Only the name counts, not a value that happens to hold the word.
        {"/send_rpk:password.rpk", "/send_rpk:password.rpk"},
        {"/font_name=pass", "/font_name=pass"},
        {"/pas:s3cret", "/pas:s3cret"},
        {"/pa:ss", "/pa:ss"},
        {"   ", "   "},
        {"", ""},
    };
    // The name is the text before the first : or =. When it holds "pass" in any case, including
    // mistyped or prefixed forms, everything after that separator becomes ***; with no separator,
    // the whole argument becomes ***. /pas: and a value that holds "password" are left as they
    // are.
    for (const auto& c : cases) EXPECT_EQ(MaskSecretArgument(c.argument), c.logged) << c.argument;
}

TEST(ClearSecretArguments, OverwritesTheSecretsInArgvItself)
{
    const struct {
        const char* argument;
        const char* left;
    } cases[] = {
        {"/password:s3cret", "/password:******"},
        {"/secure_transfer_password:pw", "/secure_transfer_password:**"},
        {"/password:", "/password:"},
        {"/passwrd:s3cret", "/passwrd:******"},
        {"/pass", "*****"},
        {"/send_rpk:password.rpk", "/send_rpk:password.rpk"},
        {"/ip:127.0.0.1", "/ip:127.0.0.1"},
    };
    std::vector<std::string> storage{"Zentag"};
    // argv is built over storage as Parse does, because the function writes into these strings.
    for (const auto& c : cases) storage.push_back(c.argument);
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    // Returns true because secrets were found. Each character after the separator is overwritten
    // with * in the argv strings, keeping their length, so s3cret becomes six stars. A bare /pass
    // is starred whole, an empty value stays empty, and argv[0] is untouched.
    EXPECT_TRUE(ClearSecretArguments(static_cast<int>(storage.size()), argv.data()));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_STREQ(argv[i + 1], cases[i].left);
    EXPECT_STREQ(argv[0], "Zentag");

    // Nothing to clear: the caller learns that no password was given.
    char name[] = "Zentag";
    char version[] = "/version";
    char* plain[] = {name, version, nullptr};
    EXPECT_FALSE(ClearSecretArguments(2, plain));
    EXPECT_STREQ(version, "/version");
}

} // namespace
