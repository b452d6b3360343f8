// The text format of the registry files: what the parser reads, what it skips,
// what a rewrite writes, and that hostile text stays harmless.
#include "platform/registry/RegFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using platform::ParseRegText;
using platform::RegistryTree;
using platform::RegType;
using platform::RegValue;

namespace {

// Each case's text is preceded by this header with CRLF line ends, so every case also checks that
// the parser accepts CRLF input.
const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kKey = "HKEY_LOCAL_MACHINE\\K";

// Wraps value lines in the header and a section for K, so a case only has to supply its value
// lines and the test can always look them up under kKey.
std::string InKey(const std::string& lines) { return kHeader + "[" + kKey + "]\r\n" + lines; }

struct ValueCase {
    const char* what;
    // Lines may end in LF or CRLF. The text must be complete, including its own escaping as it
    // would stand in a file.
    std::string text; // value lines of the one key K
    // Look-ups ignore letter case, so this differs from storedName in case only where the test
    // means to prove that. The value is still found, and v->name keeps the spelling from the file.
    std::string name; // the value looked up (in another letter case where it matters)
    std::string storedName;
    RegType type;
    // The raw stored bytes. String data carries no terminating NUL, and a DWORD is four bytes,
    // least significant first.
    std::vector<uint8_t> data;
};

// gtest prints a failing parameter through this overload, so a failure names the case by its
// description instead of dumping its fields.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }

class ParseValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ParseValueTest, ReadsTypeAndBytes)
{
    const ValueCase& c = GetParam();
    RegistryTree tree;
    ParseRegText(InKey(c.text), tree);
    const platform::RegKey* key = tree.Find(kKey);
    ASSERT_NE(key, nullptr);
    const RegValue* v = key->FindValue(c.name);
    ASSERT_NE(v, nullptr) << c.what;
    EXPECT_EQ(v->name, c.storedName) << c.what;
    EXPECT_EQ(v->type, c.type) << c.what;
    EXPECT_EQ(v->data, c.data) << c.what;
}

// Copies the characters only, with no terminator, which matches how parsed string data is
// compared.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Worked examples: dword:0000002a yields 2a 00 00 00. DEADBEEF yields ef be ad de. A dword of
// fewer digits is zero-extended, so 1 yields 01 00 00 00. A doubled backslash in the file becomes
// one. A backslash at a line's end joins the next line with its leading blanks dropped, so 01,02,
// then 03, then 04 yields four bytes. For the same name in another case, the later line replaces
// type and data but keeps the first spelling "V".
INSTANTIATE_TEST_SUITE_P(
    Formats, ParseValueTest,
    ::testing::Values(
        ValueCase{"plain string", "\"Port\"=\"USB001\"\r\n", "port", "Port", RegType::String, Bytes("USB001")},
        ValueCase{"escaped backslashes",
                  "\"DeviceInstanceId\"=\"USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001\"\n", "DeviceInstanceId",
                  "DeviceInstanceId", RegType::String, Bytes("USBPRINT\\TARVELLHX-5170K\\7&2a1b3c4d&0&USB001")},
        ValueCase{"escaped quotes", "\"Q\"=\"say \\\"hi\\\"\"\n", "Q", "Q", RegType::String, Bytes("say \"hi\"")},
        ValueCase{"empty string", "\"HostName\"=\"\"\n", "HOSTNAME", "HostName", RegType::String, {}},
        ValueCase{"escaped name", "\"\\\\\\\\?\\\\usb#vid_0000\"=\"/tmp/s\"\n", "\\\\?\\USB#VID_0000",
                  "\\\\?\\usb#vid_0000", RegType::String, Bytes("/tmp/s")},
        ValueCase{"'=' inside the name", "\"a=b\"=\"c\"\n", "A=B", "a=b", RegType::String, Bytes("c")},
        ValueCase{
            "dword", "\"EnableDebug\"=dword:0000002a\n", "enabledebug", "EnableDebug", RegType::Dword, {0x2a, 0, 0, 0}},
        ValueCase{
            "dword upper-case digits", "\"D\"=dword:DEADBEEF\n", "d", "D", RegType::Dword, {0xef, 0xbe, 0xad, 0xde}},
        ValueCase{"dword of fewer digits", "\"D\"=dword:1\n", "D", "D", RegType::Dword, {1, 0, 0, 0}},
        ValueCase{"binary", "\"B\"=hex:01,02,ff\n", "B", "B", RegType::Binary, {0x01, 0x02, 0xff}},
        ValueCase{"empty binary", "\"B\"=hex:\n", "B", "B", RegType::Binary, {}},
        ValueCase{"binary on continuation lines",
                  "\"B\"=hex:01,02,\\\r\n  03,\\\n  04\n",
                  "B",
                  "B",
                  RegType::Binary,
                  {1, 2, 3, 4}},
        ValueCase{
            "other type kept raw", "\"M\"=hex(7):61,00,00,00\n", "M", "M", static_cast<RegType>(7), {0x61, 0, 0, 0}},
        ValueCase{"default value", "@=\"the default\"\n", "", "", RegType::String, Bytes("the default")},
        ValueCase{"later line of the same name wins",
                  "\"V\"=\"one\"\n\"v\"=dword:00000002\n",
                  "V",
                  "V",
                  RegType::Dword,
                  {2, 0, 0, 0}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct SkipCase {
    const char* what;
    std::string badLines;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.what; }

class SkipMalformedValueTest : public ::testing::TestWithParam<SkipCase> {};

// The lines around the bad one are still read, and nothing else lands in the key.
TEST_P(SkipMalformedValueTest, KeepsTheGoodLines)
{
    const SkipCase& c = GetParam();
    RegistryTree tree;
    // The bad line sits between two good ones and gets its own line end, so a parser that
    // swallowed the following line would lose "after".
    ParseRegText(InKey("\"before\"=\"1\"\n" + c.badLines + "\n\"after\"=\"2\"\n"), tree);
    const platform::RegKey* key = tree.Find(kKey);
    ASSERT_NE(key, nullptr);
    // Exactly two values means the bad line added nothing, not even a partly read value.
    ASSERT_EQ(key->Values().size(), 2u) << c.what;
    EXPECT_EQ(key->Values()[0].name, "before");
    EXPECT_EQ(key->Values()[1].name, "after");
}

// Each case is one line the parser must reject whole. Nine dword digits exceed 32 bits, and "012"
// is a three-digit byte. A removal ("-") or a comment is not applied. A continuation that runs
// into non-hex text drops the whole value.
INSTANTIATE_TEST_SUITE_P(
    BadLines, SkipMalformedValueTest,
    ::testing::Values(SkipCase{"dword of nine digits", "\"x\"=dword:123456789"},
                      SkipCase{"dword without digits", "\"x\"=dword:"}, SkipCase{"dword not hex", "\"x\"=dword:zz"},
                      SkipCase{"hex byte not hex", "\"x\"=hex:01,g2"}, SkipCase{"hex byte too long", "\"x\"=hex:012"},
                      SkipCase{"hex type not closed", "\"x\"=hex(7:01"},
                      SkipCase{"unterminated string", "\"x\"=\"open"}, SkipCase{"unknown escape", "\"x\"=\"a\\nb\""},
                      SkipCase{"text after the string", "\"x\"=\"a\" trailing"}, SkipCase{"no data", "\"x\"="},
                      SkipCase{"no '='", "\"x\""}, SkipCase{"unterminated name", "\"x=\"y\""},
                      SkipCase{"unknown data form", "\"x\"=qword:1"}, SkipCase{"removal form", "\"x\"=-"},
                      SkipCase{"comment", "; \"x\"=\"y\""}, SkipCase{"plain garbage", "x = y"},
                      SkipCase{"continuation into garbage", "\"x\"=hex:01,\\\nnot hex"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Values after a rejected header belong to no key until the next valid header. Values before any
// header ("orphan") are dropped too rather than placed on the top key.
TEST(RegFileParse, ValuesOfABadSectionAreDropped)
{
    const char* bad[] = {
        "[HKEY_LOCAL_MACHINE\\Open",    // no closing bracket
        "[HKEY_LOCAL_MACHINE\\X] junk", // text after it
        "[-HKEY_LOCAL_MACHINE\\X]",     // a removal
        "[]",                           // no path
    };
    for (const char* header : bad) {
        RegistryTree tree;
        ParseRegText(kHeader + "\"orphan\"=\"0\"\n[" + kKey + "]\n\"a\"=\"1\"\n" + header +
                         "\n\"lost\"=\"2\"\n[HKEY_LOCAL_MACHINE\\Next]\n\"b\"=\"3\"\n",
                     tree);
        const platform::RegKey* key = tree.Find(kKey);
        ASSERT_NE(key, nullptr) << header;
        // Only "a" is kept; "lost" followed the bad header.
        EXPECT_EQ(key->Values().size(), 1u) << header;
        EXPECT_EQ(key->FindValue("lost"), nullptr) << header;
        ASSERT_NE(tree.Find("HKEY_LOCAL_MACHINE\\Next"), nullptr) << header;
        EXPECT_NE(tree.Find("HKEY_LOCAL_MACHINE\\Next")->FindValue("b"), nullptr) << header;
        EXPECT_EQ(tree.Top().FindValue("orphan"), nullptr) << header;
    }
}

// A trailing backslash does not pull a section header into the value. The unfinished B is dropped
// and the header still opens Next.
TEST(RegFileParse, ContinuationStopsAtASectionHeader)
{
    RegistryTree tree;
    ParseRegText(InKey("\"B\"=hex:01,\\\n[HKEY_LOCAL_MACHINE\\Next]\n\"n\"=\"1\"\n"), tree);
    EXPECT_EQ(tree.Find(kKey)->FindValue("B"), nullptr);
    ASSERT_NE(tree.Find("HKEY_LOCAL_MACHINE\\Next"), nullptr);
    EXPECT_NE(tree.Find("HKEY_LOCAL_MACHINE\\Next")->FindValue("n"), nullptr);
}

TEST(RegFileParse, SectionsMergeAndMakeTheirParents)
{
    RegistryTree tree;
    // The leading UTF-8 byte order mark is skipped. The three sections name two keys, because
    // paths compare without case: A\B\C and A\b\c merge. Naming the deep key first also creates A,
    // and the later [hkey_local_machine\a] section fills that same key.
    ParseRegText("\xEF\xBB\xBF" + kHeader +
                     "[HKEY_LOCAL_MACHINE\\A\\B\\C]\n\"c\"=\"1\"\n"
                     "[hkey_local_machine\\a]\n\"a\"=\"2\"\n"
                     "[HKEY_LOCAL_MACHINE\\A\\b\\c]\n\"c2\"=\"3\"\n",
                 tree);
    const platform::RegKey* c = tree.Find("HKEY_LOCAL_MACHINE\\a\\B\\c");
    ASSERT_NE(c, nullptr);
    // The merged key keeps the spelling of its first appearance.
    EXPECT_EQ(c->Name(), "C");
    EXPECT_EQ(c->Values().size(), 2u);
    ASSERT_NE(tree.Find("HKEY_LOCAL_MACHINE\\A"), nullptr);
    EXPECT_NE(tree.Find("HKEY_LOCAL_MACHINE\\A")->FindValue("a"), nullptr);
    // Both spellings of the hive name led to one top-level subkey.
    EXPECT_EQ(tree.Top().Subkeys().size(), 1u);
}

// Shows the writer's rules. Output uses LF and puts a blank line between sections. Values keep
// insertion order. The default value is written as @. Backslash and quote are escaped in names and
// strings. A DWORD is eight lower-case hex digits. Other types are written as hex(N) byte lists. A
// string holding a line break is written as hex(1) bytes so it stays on one line. A key without
// values still gets its header.
TEST(RegFileFormat, WritesEveryTypeInItsLiteralForm)
{
    RegistryTree tree;
    platform::RegKey* key = tree.Create("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices");
    ASSERT_NE(key, nullptr);
    key->SetValue(RegValue::String("\\\\?\\usb#x", "/tmp/\"s\".sock"));
    key->SetValue(RegValue::Dword("Retries", 0x2a));
    key->SetValue(RegValue::Binary("Blob", {0x00, 0xab, 0x10}));
    key->SetValue(RegValue::String("", "dflt"));
    RegValue multi;
    multi.name = "Multi";
    multi.type = static_cast<RegType>(7);
    multi.data = {0x61, 0x00};
    key->SetValue(multi);
    key->SetValue(RegValue::String("Broken", "two\nlines"));
    tree.Create("HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty");

    EXPECT_EQ(platform::FormatRegText(tree),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentag\\Devices]\n"
              "\"\\\\\\\\?\\\\usb#x\"=\"/tmp/\\\"s\\\".sock\"\n"
              "\"Retries\"=dword:0000002a\n"
              "\"Blob\"=hex:00,ab,10\n"
              "@=\"dflt\"\n"
              "\"Multi\"=hex(7):61,00\n"
              "\"Broken\"=hex(1):74,77,6f,0a,6c,69,6e,65,73\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty]\n");
}

// Brackets in a key name, and a value holding CR, LF, quotes and a whole fake section, must come
// back unchanged after a write and a read.
TEST(RegFileFormat, RoundTripKeepsEveryValue)
{
    RegistryTree tree;
    platform::RegKey* key = tree.Create("HKEY_CURRENT_USER\\Software\\Odd ]Name[");
    ASSERT_NE(key, nullptr);
    const std::string nasty = "a\\\"b\r\n[HKEY_CURRENT_USER\\Evil]\n\"x\"=\"y\"\n";
    key->SetValue(RegValue::String("s", nasty));
    key->SetValue(RegValue::String("name \"quoted\" \\ ", "v"));

    RegistryTree back;
    ParseRegText(platform::FormatRegText(tree), back);
    const platform::RegKey* k = back.Find("HKEY_CURRENT_USER\\Software\\Odd ]Name[");
    ASSERT_NE(k, nullptr);
    std::string text;
    ASSERT_NE(k->FindValue("s"), nullptr);
    ASSERT_TRUE(k->FindValue("s")->AsString(text));
    EXPECT_EQ(text, nasty);
    EXPECT_NE(k->FindValue("name \"quoted\" \\ "), nullptr);
    // The fake section inside the string must not have become a key.
    EXPECT_EQ(back.Find("HKEY_CURRENT_USER\\Evil"), nullptr);
}

// These headers read as keys whose names start with "-", ";" or a blank, or contain brackets. The
// writer must escape them so they are not read back as removals, comments or broken headers. As
// the table shows, leading separators are dropped: [\\-Twice] names "-Twice".
TEST(RegFileFormat, EveryKeyReadIsWrittenSoThatItReadsTheSame)
{
    // Each key holds one value; a rewrite must keep the key and the value.
    const struct {
        const char* header; // as it stands in the file
        const char* key;    // the key it names
    } cases[] = {
        {"[\\-Tools]", "-Tools"},
        {"[\\-]", "-"},
        {"[\\--x\\-y]", "--x\\-y"},
        {"[\\\\-Twice]", "-Twice"},
        {"[HKEY_CURRENT_USER\\-Sub]", "HKEY_CURRENT_USER\\-Sub"},
        {"[ -Blank]", " -Blank"},
        {"[;Semi]", ";Semi"},
        {"[Odd ]Name[]", "Odd ]Name["},
        {"[@\\\"q\"]", "@\\\"q\""},
    };
    for (const auto& c : cases) {
        // Tags every failure inside the loop with the header that caused it.
        SCOPED_TRACE(c.header);
        RegistryTree read;
        ParseRegText(kHeader + c.header + "\r\n\"v\"=\"1\"\r\n", read);
        ASSERT_NE(read.Find(c.key), nullptr);
        RegistryTree again;
        ParseRegText(platform::FormatRegText(read), again);
        const platform::RegKey* key = again.Find(c.key);
        ASSERT_NE(key, nullptr) << platform::FormatRegText(read);
        EXPECT_NE(key->FindValue("v"), nullptr);
        // Identical text after the second read shows that a rewrite of a rewrite changes nothing.
        EXPECT_EQ(platform::FormatRegText(again), platform::FormatRegText(read));
    }
}

TEST(RegFileParse, HostileTextStaysBounded)
{
    // Far too deep, far too long names and a huge number of siblings: skipped or
    // kept without a crash (a parse that grows quadratically runs into the test's
    // time-out).
    std::string deep = "[HKEY_LOCAL_MACHINE";
    for (int i = 0; i < 100000; ++i) deep += "\\a";
    deep += "]\n\"v\"=\"1\"\n";
    std::string longName = "[HKEY_LOCAL_MACHINE\\" + std::string(300, 'n') + "]\n\"v\"=\"1\"\n";
    std::string siblings;
    for (int i = 0; i < 100000; ++i) siblings += "[HKEY_LOCAL_MACHINE\\S\\k" + std::to_string(i) + "]\n";

    RegistryTree tree;
    ParseRegText(kHeader + deep + longName + siblings, tree);
    EXPECT_EQ(tree.Find("HKEY_LOCAL_MACHINE\\a"), nullptr);
    EXPECT_EQ(tree.Find("HKEY_LOCAL_MACHINE\\S")->Subkeys().size(), 100000u);

    // Random mixtures of the grammar's pieces.
    const char* pieces[] = {
        "[",  "]", "\"", "\\", "=", "@", "dword:", "hex:", "hex(", ")", ",", "\n", "\r", "HKEY_LOCAL_MACHINE",
        "ff", "-", ";",  " ",  "\0"};
    // A fixed seed makes every run generate the same 300 texts, so a failing round can be repeated
    // by its number.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Zero to 399 pieces per text.
        int n = static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i) {
            size_t p = rng() % (sizeof pieces / sizeof pieces[0]);
            // Index 18 is the "\0" piece. Its C-string length would be 0, so exactly one byte is
            // appended so that embedded NULs reach the parser.
            text.append(pieces[p], p == 18 ? 1 : std::char_traits<char>::length(pieces[p]));
        }
        RegistryTree t;
        ParseRegText(text, t);
        RegistryTree again;
        ParseRegText(platform::FormatRegText(t), again);
        // Whatever the first parse kept from random text, writing it and reading it back must
        // reproduce the same text.
        EXPECT_EQ(platform::FormatRegText(again), platform::FormatRegText(t)) << round;
    }
}

} // namespace
