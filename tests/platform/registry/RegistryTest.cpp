// The two hives of the system image through the Registry API: lookups without
// case, enumeration order, rewrites, and several processes at one file.
#include "platform/registry/RegFile.h"
#include "platform/registry/Registry.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using platform::Hive;
using platform::Registry;
using platform::RegistryView;
using platform::RegStatus;
using platform::RegValue;

namespace {

// Key path of the printers section in the machine hive, used below as a prefix for one printer's
// key.
constexpr const char* kPrinters = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

class RegistryTest : public ::testing::Test {
protected:
    // Supplies the hive file paths, their folder and an environment setter used by the tests
    // below.
    testenv::SystemImageFixture image;
};

// Runs body in a child process; returns its exit status (0 = fine).
template <typename Body>
pid_t Spawn(Body body)
{
    // The child runs body and leaves through _exit with its return value. It therefore never
    // returns into the test runner, and no atexit handlers or stdio flushes of the copied parent
    // state run twice.
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    // A child killed by a signal, for instance by a crash, yields -1. That differs from every exit
    // status, so the test fails.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A hive whose file is missing reads as empty. Every look-up fails and even the root has no
// subkeys, yet loading reports Ok, not an error.
TEST_F(RegistryTest, MissingFilesAreEmptyHives)
{
    for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
        std::string s;
        std::vector<std::string> names;
        EXPECT_FALSE(Registry::KeyExists(hive, "SOFTWARE"));
        EXPECT_FALSE(Registry::ReadString(hive, "SOFTWARE", "x", s));
        EXPECT_EQ(Registry::EnumSubkeys(hive, "", names), RegStatus::NotFound);
        EXPECT_EQ(RegistryView(hive).LoadStatus(), RegStatus::Ok);
    }
}

// The two writes land in separate files, each written with only the header and its one key. A key
// created in the user hive is not visible through the machine hive.
TEST_F(RegistryTest, HivesAreSeparateFiles)
{
    ASSERT_EQ(Registry::SetDword(Hive::CurrentUser, "Software\\Zentag", "EnableDebug", 1), RegStatus::Ok);
    ASSERT_EQ(Registry::SetString(Hive::LocalMachine, "SOFTWARE\\TvlSNMP", "Community", "public"), RegStatus::Ok);
    EXPECT_EQ(testenv::ReadText(image.UserFile()),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software\\Zentag]\n"
              "\"EnableDebug\"=dword:00000001\n");
    EXPECT_EQ(testenv::ReadText(image.MachineFile()),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TvlSNMP]\n"
              "\"Community\"=\"public\"\n");
    EXPECT_FALSE(Registry::KeyExists(Hive::LocalMachine, "Software\\Zentag"));
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirSpelling)
{
    testenv::WriteText(image.MachineFile(),
                       "Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\"
                       "Standard TCP/IP Port\\Ports\\IP_127.0.0.9]\n"
                       "\"IPAddress\"=\"127.0.0.9\"\n"
                       "\"HostName\"=\"\"\n");
    // Differs in letter case from the file at several levels, so look-ups prove key paths and
    // value names ignore case.
    const char* oddCase = "System\\CurrentControlSet\\control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";
    std::string address;
    EXPECT_TRUE(
        Registry::ReadString(Hive::LocalMachine, std::string(oddCase) + "\\ip_127.0.0.9", "ipaddress", address));
    EXPECT_EQ(address, "127.0.0.9");

    std::vector<std::string> ports;
    ASSERT_EQ(Registry::EnumSubkeys(Hive::LocalMachine, oddCase, ports), RegStatus::Ok);
    // Enumeration returns the spelling stored in the file, not the one asked with.
    EXPECT_EQ(ports, std::vector<std::string>{"IP_127.0.0.9"});

    // A write in other letter case changes the value in place, spelling kept.
    const std::string key = std::string(oddCase) + "\\IP_127.0.0.9";
    // Updates "IPAddress" in place: it keeps its spelling and its first position, as checked
    // below.
    ASSERT_EQ(Registry::SetString(Hive::LocalMachine, key, "IPADDRESS", "127.0.0.10"), RegStatus::Ok);
    ASSERT_EQ(Registry::CreateKey(Hive::LocalMachine, "system\\CURRENTCONTROLSET"), RegStatus::Ok);
    std::vector<RegValue> values;
    ASSERT_EQ(Registry::EnumValues(Hive::LocalMachine, key, values), RegStatus::Ok);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "IPAddress");
    EXPECT_EQ(std::string(values[0].data.begin(), values[0].data.end()), "127.0.0.10");
    EXPECT_EQ(values[1].name, "HostName");
    std::vector<std::string> top;
    ASSERT_EQ(Registry::EnumSubkeys(Hive::LocalMachine, "", top), RegStatus::Ok);
    EXPECT_EQ(top, std::vector<std::string>{"SYSTEM"});
    EXPECT_NE(testenv::ReadText(image.MachineFile()).find("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\"),
              std::string::npos);
}

// Subkeys come back sorted without regard to case: alpha, Beta, vid_0000&Pid_1000,
// Vid_0000&Pid_2000, zeta. Values keep the order of the file: z, a, M.
TEST_F(RegistryTest, SubkeysEnumerateSortedValuesInStoredOrder)
{
    testenv::WriteText(image.MachineFile(),
                       "Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\zeta]\n"
                       "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_0000&Pid_2000]\n"
                       "\"z\"=\"1\"\n\"a\"=\"2\"\n\"M\"=\"3\"\n"
                       "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\Beta]\n"
                       "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\vid_0000&Pid_1000]\n"
                       "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\alpha]\n");
    RegistryView view(Hive::LocalMachine);
    std::vector<std::string> names;
    ASSERT_EQ(view.EnumSubkeys("SYSTEM\\CurrentControlSet\\Enum\\USB", names), RegStatus::Ok);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "vid_0000&Pid_1000", "Vid_0000&Pid_2000", "zeta"}));
    std::vector<RegValue> values;
    ASSERT_EQ(view.EnumValues("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0000&PID_2000", values), RegStatus::Ok);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].name, "z");
    EXPECT_EQ(values[1].name, "a");
    EXPECT_EQ(values[2].name, "M");
    // names still holds five entries from the previous call, so an empty result proves the call
    // clears its output.
    EXPECT_EQ(view.EnumSubkeys("SYSTEM\\CurrentControlSet\\Enum\\USB\\zeta", names), RegStatus::Ok);
    EXPECT_TRUE(names.empty());
}

// Typed reads succeed only for their own type, and the DWORD read only when the data is four bytes
// long. A string's trailing NUL is stripped, as "nul" (61 62 00) reads as "ab".
TEST_F(RegistryTest, TypedReadsWantTheirType)
{
    testenv::WriteText(image.UserFile(),
                       "Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_CURRENT_USER\\K]\n"
                       "\"s\"=\"text\"\n\"d\"=dword:00000007\n\"b\"=hex:01,02\n"
                       "\"short\"=hex(4):01,02\n\"nul\"=hex(1):61,62,00\n");
    RegistryView view(Hive::CurrentUser);
    std::string s;
    uint32_t d = 0;
    std::vector<uint8_t> b;
    EXPECT_TRUE(view.ReadString("K", "s", s));
    EXPECT_EQ(s, "text");
    EXPECT_TRUE(view.ReadString("K", "nul", s));
    EXPECT_EQ(s, "ab");
    EXPECT_TRUE(view.ReadDword("K", "d", d));
    EXPECT_EQ(d, 7u);
    EXPECT_TRUE(view.ReadBinary("K", "b", b));
    EXPECT_EQ(b, (std::vector<uint8_t>{1, 2}));

    EXPECT_FALSE(view.ReadDword("K", "s", d));
    EXPECT_FALSE(view.ReadDword("K", "short", d)); // a DWORD of two bytes is no number
    EXPECT_FALSE(view.ReadString("K", "d", s));
    EXPECT_FALSE(view.ReadBinary("K", "s", b));
    EXPECT_FALSE(view.ReadString("K", "missing", s));
    EXPECT_FALSE(view.ReadString("Other", "s", s));

    // QueryValue returns any value raw, here the two-byte DWORD the typed read refused. Key and
    // name match in another case.
    RegValue raw;
    ASSERT_EQ(view.QueryValue("k", "SHORT", raw), RegStatus::Ok);
    EXPECT_EQ(raw.type, platform::RegType::Dword);
    EXPECT_EQ(raw.data, (std::vector<uint8_t>{1, 2}));
}

// A rewrite drops comments, turns CRLF into LF and joins the continued Blob into one line. It
// keeps the other key and value order, and updates "Port" through the lower-case "port". The new
// "Path" goes last, with its backslash and quotes escaped.
TEST_F(RegistryTest, RewriteKeepsOtherKeysAndValuesAndDropsComments)
{
    testenv::WriteText(image.MachineFile(),
                       "Windows Registry Editor Version 5.00\r\n"
                       "\r\n"
                       "; machine settings\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TvlSNMP]\r\n"
                       "\"Community\"=\"public\"\r\n"
                       "\"Port\"=dword:000000a1\r\n"
                       "\r\n"
                       "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\r\n"
                       "\"Port\"=\"USB001\"\r\n"
                       "\"Blob\"=hex:de,ad,\\\r\n"
                       "  be,ef\r\n");
    ASSERT_EQ(Registry::SetDword(Hive::LocalMachine, "software\\tvlsnmp", "port", 0xa2), RegStatus::Ok);
    ASSERT_EQ(Registry::SetString(Hive::LocalMachine, std::string(kPrinters) + "\\LABEL 1", "Path", "C:\\a \"b\""),
              RegStatus::Ok);
    EXPECT_EQ(testenv::ReadText(image.MachineFile()),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TvlSNMP]\n"
              "\"Community\"=\"public\"\n"
              "\"Port\"=dword:000000a2\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
              "\"Port\"=\"USB001\"\n"
              "\"Blob\"=hex:de,ad,be,ef\n"
              "\"Path\"=\"C:\\\\a \\\"b\\\"\"\n");
}

// The file's key is "-Tools". Two rewrites must keep it written so that it reads back as a key,
// not as a removal.
TEST_F(RegistryTest, KeysNamedLikeARemovalSurviveRewrites)
{
    testenv::WriteText(image.UserFile(),
                       "Windows Registry Editor Version 5.00\r\n"
                       "\r\n"
                       "[\\-Tools]\r\n"
                       "\"Kept\"=\"yes\"\r\n");
    // Switching the debug log on and off again rewrites the file twice.
    const char* key = "Software\\Tarvell Industries, Ltd.\\Zentag Configuration Command Line Tool";
    ASSERT_EQ(Registry::SetDword(Hive::CurrentUser, key, "EnableDebug", 1), RegStatus::Ok);
    ASSERT_EQ(Registry::DeleteValue(Hive::CurrentUser, key, "EnableDebug"), RegStatus::Ok);
    platform::RegistryTree tree;
    ASSERT_EQ(platform::LoadRegFile(image.UserFile(), tree), RegStatus::Ok);
    const platform::RegKey* tools = tree.Find("-Tools");
    ASSERT_NE(tools, nullptr) << testenv::ReadText(image.UserFile());
    EXPECT_NE(tools->FindValue("Kept"), nullptr);
}

// Deletion matches names without case. It removes only the value and leaves the key, even when
// that value was the key's last.
TEST_F(RegistryTest, DeletingAValueKeepsTheKey)
{
    const char* key = "Software\\Tarvell Industries, Ltd.\\Zentag Configuration Command Line Tool";
    ASSERT_EQ(Registry::SetDword(Hive::CurrentUser, key, "EnableDebug", 1), RegStatus::Ok);
    ASSERT_EQ(Registry::SetString(Hive::CurrentUser, key, "Other", "x"), RegStatus::Ok);
    EXPECT_EQ(Registry::DeleteValue(Hive::CurrentUser, key, "enabledebug"), RegStatus::Ok);
    uint32_t d = 0;
    EXPECT_FALSE(Registry::ReadDword(Hive::CurrentUser, key, "EnableDebug", d));
    EXPECT_TRUE(Registry::KeyExists(Hive::CurrentUser, key));
    std::string other;
    EXPECT_TRUE(Registry::ReadString(Hive::CurrentUser, key, "Other", other));

    // Deleting a value that is already gone, or one in a key that does not exist, reports
    // NotFound.
    EXPECT_EQ(Registry::DeleteValue(Hive::CurrentUser, key, "EnableDebug"), RegStatus::NotFound);
    EXPECT_EQ(Registry::DeleteValue(Hive::CurrentUser, "No\\Such\\Key", "x"), RegStatus::NotFound);
    ASSERT_EQ(Registry::DeleteValue(Hive::CurrentUser, key, "Other"), RegStatus::Ok);
    EXPECT_TRUE(Registry::KeyExists(Hive::CurrentUser, key)); // empty now, still there
}

TEST_F(RegistryTest, RefusesWhatTheFileCannotHold)
{
    struct Case {
        const char* key;
        std::string name;
    } cases[] = {
        {"Software\\Bad\nKey", "v"},
        {"Software\\Bad\rKey", "v"},
        {"Software\\Good", "bad\nname"},
        {"Software\\Good", std::string("nul\0name", 8)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Registry::SetString(Hive::CurrentUser, c.key, c.name, "x"), RegStatus::BadArgument) << c.key;
    }
    // A 256-character component and a 600-level path are both refused.
    std::string longPart(256, 'k');
    EXPECT_EQ(Registry::CreateKey(Hive::CurrentUser, "Software\\" + longPart), RegStatus::BadArgument);
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "d\\";
    EXPECT_EQ(Registry::CreateKey(Hive::CurrentUser, deep), RegStatus::BadArgument);
    // Every refused call left the hive file untouched and empty.
    EXPECT_TRUE(testenv::ReadText(image.UserFile()).empty()); // nothing was written

    // Text holding line breaks is data, never sections of its own.
    const std::string sneaky = "x\n[HKEY_CURRENT_USER\\Evil]\n\"a\"=\"b\"";
    // Line breaks inside a value are data: it reads back exactly, and no Evil key appears.
    ASSERT_EQ(Registry::SetString(Hive::CurrentUser, "Software\\Good", "v", sneaky), RegStatus::Ok);
    std::string back;
    EXPECT_TRUE(Registry::ReadString(Hive::CurrentUser, "Software\\Good", "v", back));
    EXPECT_EQ(back, sneaky);
    EXPECT_FALSE(Registry::KeyExists(Hive::CurrentUser, "Evil"));
}

TEST_F(RegistryTest, UnusableFilesFailWithoutDamage)
{
    // An oversized file is neither read nor replaced.
    {
        int fd = open(image.MachineFile().c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Extends the file to one byte past kMaxRegFileSize without writing data, which is cheap
        // to create.
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(platform::kMaxRegFileSize) + 1), 0);
        close(fd);
    }
    EXPECT_EQ(RegistryView(Hive::LocalMachine).LoadStatus(), RegStatus::IoError);
    RegValue v;
    EXPECT_EQ(Registry::QueryValue(Hive::LocalMachine, "K", "v", v), RegStatus::IoError);
    EXPECT_EQ(Registry::SetDword(Hive::LocalMachine, "K", "v", 1), RegStatus::IoError);
    struct stat st {};
    ASSERT_EQ(stat(image.MachineFile().c_str(), &st), 0);
    // The size is unchanged, so the failed SetDword did not replace the file.
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), platform::kMaxRegFileSize + 1);

    // A hive whose folder cannot exist (its parent is a file).
    testenv::WriteText(image.folder / "plain", "x");
    // Points the environment variable at a path below a regular file, so the hive's folder cannot
    // be created there.
    image.env.Set("ZENTAG_SYSTEM", (image.folder / "plain/image").c_str());
    EXPECT_EQ(Registry::SetDword(Hive::CurrentUser, "K", "v", 1), RegStatus::IoError);
    uint32_t d = 0;
    EXPECT_FALSE(Registry::ReadDword(Hive::CurrentUser, "K", "v", d));
}

// A FIFO at a hive's name (another user's, or a link to one) neither hangs a look-up
// nor is replaced by a store; the hive reads as missing and the file is named.
TEST_F(RegistryTest, AHiveThatIsNoRegularFileReadsAsMissing)
{
    // Two rounds: the FIFO at the hive's name, then a symbolic link to a FIFO.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a FIFO" : "a FIFO");
        for (const std::string& file : {image.MachineFile(), image.UserFile()}) {
            ::unlink(file.c_str());
            // Both names are unlinked first because the previous round left a FIFO or a link
            // there, and mkfifo and symlink fail on an existing name.
            const std::string fifo = link ? file + ".fifo" : file;
            ::unlink(fifo.c_str());
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
            if (link) {
                ASSERT_EQ(::symlink(fifo.c_str(), file.c_str()), 0);
            }
        }
        // The error messages checked below go to stderr, so it is captured around the calls. A
        // plain open for reading of a FIFO blocks until a writer appears, so a hang here would
        // show the hive was opened that way.
        testing::internal::CaptureStderr();
        uint32_t d = 0;
        EXPECT_FALSE(Registry::ReadDword(Hive::LocalMachine, "K", "v", d));
        EXPECT_FALSE(Registry::ReadDword(Hive::CurrentUser, "K", "v", d));
        EXPECT_EQ(Registry::SetDword(Hive::CurrentUser, "K", "v", 1), RegStatus::IoError);
        const std::string err = testing::internal::GetCapturedStderr();
        for (const std::string& file : {image.MachineFile(), image.UserFile()}) {
            EXPECT_NE(err.find("Zentag: " + file + ": it is not a regular file"), std::string::npos) << err;
            struct stat st {};
            // stat follows a link. A FIFO still found afterwards shows the store did not replace
            // the file.
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }
    }
}

TEST_F(RegistryTest, AHiveKeptAsALinkIsReadAndWrittenThroughIt)
{
    const std::string target = image.folder / "kept/HKCU.reg";
    testenv::WriteText(target,
                       "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:00000007\n");
    // A relative link target resolves against the link's own folder.
    ASSERT_EQ(::symlink("kept/HKCU.reg", image.UserFile().c_str()), 0);
    uint32_t d = 0;
    EXPECT_TRUE(Registry::ReadDword(Hive::CurrentUser, "K", "v", d));
    EXPECT_EQ(d, 7u);
    ASSERT_EQ(Registry::SetDword(Hive::CurrentUser, "K", "w", 8), RegStatus::Ok);
    struct stat st {};
    // lstat does not follow the link, so it shows the write went through the link instead of
    // replacing it with a regular file.
    ASSERT_EQ(::lstat(image.UserFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(testenv::ReadText(target).find("\"w\"=dword:00000008"), std::string::npos);
}

TEST_F(RegistryTest, RewriteKeepsTheFileMode)
{
    testenv::WriteText(image.MachineFile(), "Windows Registry Editor Version 5.00\n");
    // A mode other than the usual 0644 shows whether the rewrite copies the old mode.
    ASSERT_EQ(chmod(image.MachineFile().c_str(), 0640), 0);
    ASSERT_EQ(Registry::SetDword(Hive::LocalMachine, "K", "v", 1), RegStatus::Ok);
    struct stat st {};
    ASSERT_EQ(stat(image.MachineFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(image.folder.Path())) {
        (void)e;
        ++entries;
    }
    // The folder holds only the machine hive file, so a rewrite through a temporary file must have
    // renamed or removed it.
    EXPECT_EQ(entries, 1);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoUpdate)
{
    // Three writers of 40 rounds each: 120 distinct values, plus "count", make 121 values. count
    // must reach 120.
    constexpr int kWriters = 3;
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        children.push_back(Spawn([w] {
            for (int i = 0; i < kEach; ++i) {
                // Distinct values through the API, plus one shared counter through a
                // read-modify-write: both survive only if no writer overwrites another.
                if (Registry::SetDword(Hive::LocalMachine, "Race", "w" + std::to_string(w) + "_" + std::to_string(i),
                                       static_cast<uint32_t>(i)) != RegStatus::Ok)
                    return 1;
                RegStatus s =
                    platform::UpdateRegFile(Registry::FilePath(Hive::LocalMachine), [](platform::RegistryTree& tree) {
                        platform::RegKey* k = tree.Create("HKEY_LOCAL_MACHINE\\Race");
                        uint32_t n = 0;
                        // On the first pass "count" is missing, so n stays 0 and the first store
                        // writes 1.
                        if (const RegValue* v = k->FindValue("count")) v->AsDword(n);
                        k->SetValue(RegValue::Dword("count", n + 1));
                        return RegStatus::Ok;
                    });
                if (s != RegStatus::Ok) return 2;
            }
            return 0;
        }));
    }
    for (pid_t pid : children) EXPECT_EQ(Wait(pid), 0);

    RegistryView view(Hive::LocalMachine);
    std::vector<RegValue> values;
    ASSERT_EQ(view.EnumValues("Race", values), RegStatus::Ok);
    EXPECT_EQ(values.size(), static_cast<size_t>(kWriters * kEach + 1));
    uint32_t count = 0;
    EXPECT_TRUE(view.ReadDword("Race", "count", count));
    EXPECT_EQ(count, static_cast<uint32_t>(kWriters * kEach));
}

TEST_F(RegistryTest, ReadersNeverSeeAHalfWrittenFile)
{
    ASSERT_EQ(Registry::SetString(Hive::LocalMachine, "Stable", "Keep", "yes"), RegStatus::Ok);
    pid_t writer = Spawn([] {
        // A long value makes every rewrite big enough to be seen half done.
        std::string filler(200000, 'f');
        for (int i = 0; i < 60; ++i) {
            if (Registry::SetString(Hive::LocalMachine, "Churn", "Big", filler + std::to_string(i)) != RegStatus::Ok)
                return 1;
        }
        return 0;
    });
    int reads = 0, torn = 0;
    for (;;) {
        int status = 0;
        // done is taken before the read, so one more read always runs after the writer has
        // finished.
        bool done = waitpid(writer, &status, WNOHANG) == writer;
        std::string keep;
        ++reads;
        // A failed read or a wrong value counts as torn; either would mean a reader saw a partly
        // written file.
        if (!Registry::ReadString(Hive::LocalMachine, "Stable", "Keep", keep) || keep != "yes") ++torn;
        if (done) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

} // namespace
