// Local print queues read from the system image, and RAW jobs in the spool folder.
#include "platform/devices/Spooler.h"
#include "platform/files/SystemImage.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using platform::PrinterInfo;
using platform::RegValue;
using platform::Spooler;
using platform::SpoolJob;

namespace {

// Three queues: one has a slash in its name and one has no Port. The middle one has two subkeys,
// and the listing must not count them as queues.
const char* kMachine =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1]\n"
    "\"Port\"=\"USB001\"\n"
    "\"Printer Driver\"=\"Tarvell HX-5170K\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1\\PnPData]\n"
    "\"DeviceInstanceId\"=\"USBPRINT\\\\TARVELLHX-5170K\\\\7&2a1b3c4d&0&USB001\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Label 1\\PrinterDriverData]\n"
    "\"Model\"=\"HX-5170K\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\west/net]\n"
    "\"Port\"=\"IP_127.0.0.9\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Archive]\n"
    "\"Printer Driver\"=\"Generic\"\n";

class SpoolerTest : public ::testing::Test {
protected:
    // Each test starts from a fresh image holding only this machine file.
    void SetUp() override { testenv::WriteText(image.MachineFile(), kMachine); }
    std::string SpoolFile(const std::string& name) const { return image.folder / ("spool/" + name); }

    testenv::SystemImageFixture image;
};

TEST_F(SpoolerTest, EnumeratesLocalQueuesSorted)
{
    // Sorted by name, and a queue without a Port value gets an empty port.
    std::vector<PrinterInfo> queues = Spooler::EnumLocalPrinters();
    ASSERT_EQ(queues.size(), 3u);
    EXPECT_EQ(queues[0].name, "Archive");
    EXPECT_EQ(queues[0].port, "");
    EXPECT_EQ(queues[0].driver, "Generic");
    EXPECT_EQ(queues[1].name, "Label 1");
    EXPECT_EQ(queues[1].port, "USB001");
    EXPECT_EQ(queues[1].driver, "Tarvell HX-5170K");
    EXPECT_EQ(queues[2].name, "west/net");
    EXPECT_EQ(queues[2].port, "IP_127.0.0.9");
}

TEST_F(SpoolerTest, NoMachineFileMeansNoQueues)
{
    // Points the image at a folder holding no machine file.
    image.env.Set("ZENTAG_SYSTEM", (image.folder / "empty").c_str());
    EXPECT_TRUE(Spooler::EnumLocalPrinters().empty());
    PrinterInfo info;
    EXPECT_FALSE(Spooler::GetPrinter("Label 1", info));
}

TEST_F(SpoolerTest, FindsAQueueWithoutCaseButNeverASubkey)
{
    PrinterInfo info;
    ASSERT_TRUE(Spooler::GetPrinter("LABEL 1", info));
    EXPECT_EQ(info.name, "Label 1");
    EXPECT_EQ(info.port, "USB001");
    // Subkey paths, a leading backslash, an empty name, an unknown name and a bare prefix are all
    // refused.
    for (const char* bad : {"Label 1\\PnPData", "\\Label 1", "", "Missing", "Label"})
        EXPECT_FALSE(Spooler::GetPrinter(bad, info)) << bad;
}

TEST_F(SpoolerTest, PrinterDataComesFromTheQueuesSubkeys)
{
    RegValue v;
    std::string text;
    // "model" matches the stored "Model" value, so value names ignore case. GetPrinterData reads
    // the PrinterDriverData subkey.
    ASSERT_TRUE(Spooler::GetPrinterData("Label 1", "model", v));
    ASSERT_TRUE(v.AsString(text));
    EXPECT_EQ(text, "HX-5170K");
    ASSERT_TRUE(Spooler::GetPrinterDataEx("label 1", "PnPData", "DeviceInstanceId", v));
    ASSERT_TRUE(v.AsString(text));
    EXPECT_EQ(text, "USBPRINT\\TARVELLHX-5170K\\7&2a1b3c4d&0&USB001");

    // That value lives only under PnPData, which GetPrinterData does not search.
    EXPECT_FALSE(Spooler::GetPrinterData("Label 1", "DeviceInstanceId", v));
    EXPECT_FALSE(Spooler::GetPrinterDataEx("Archive", "PnPData", "DeviceInstanceId", v));
    // A subkey of ".." or an empty one is refused, so neither climbs out of nor back into the
    // queue key.
    EXPECT_FALSE(Spooler::GetPrinterDataEx("Label 1\\PnPData", "..", "DeviceInstanceId", v));
    EXPECT_FALSE(Spooler::GetPrinterDataEx("Label 1", "", "Port", v));
}

TEST_F(SpoolerTest, SpoolFileNamesAreSafe)
{
    const std::string spool = image.folder / "spool/";
    // Slash, percent, colon and non-ASCII bytes become %XX in upper-case hex. The leading dot of
    // ".." is escaped, giving "%2E." before ".prn". An empty name and a name of 100 slashes both
    // give an empty path.
    EXPECT_EQ(Spooler::SpoolFilePath("Label 1"), spool + "Label 1.prn");
    EXPECT_EQ(Spooler::SpoolFilePath("west/net"), spool + "west%2Fnet.prn");
    EXPECT_EQ(Spooler::SpoolFilePath(".."), spool + "%2E..prn");
    EXPECT_EQ(Spooler::SpoolFilePath("a%b:c"), spool + "a%25b%3Ac.prn");
    EXPECT_EQ(Spooler::SpoolFilePath("\xE3\x83\xA9"), spool + "%E3%83%A9.prn");
    EXPECT_EQ(Spooler::SpoolFilePath(""), "");
    EXPECT_EQ(Spooler::SpoolFilePath(std::string(100, '/')), "");
}

TEST_F(SpoolerTest, JobsAppendToTheQueuesFile)
{
    // Queue names differing only in case write to the same file, each job appending rather than
    // replacing.
    for (const char* queue : {"Label 1", "label 1"}) {
        SpoolJob job;
        ASSERT_TRUE(job.Start(queue));
        size_t written = 0;
        EXPECT_TRUE(
            job.Write("\x1b"
                      "ia\x01",
                      4, written));
        EXPECT_EQ(written, 4u);
        // A zero-length write succeeds.
        EXPECT_TRUE(job.Write("", 0, written));
        EXPECT_TRUE(job.End());
        // A second End on a finished job fails.
        EXPECT_FALSE(job.End());
    }
    EXPECT_EQ(testenv::ReadText(SpoolFile("Label 1.prn")),
              "\x1b"
              "ia\x01\x1b"
              "ia\x01");

    SpoolJob none;
    size_t written = 7;
    EXPECT_FALSE(none.Start("Missing"));
    // Writing without a started job fails and resets written to 0.
    EXPECT_FALSE(none.Write("x", 1, written));
    EXPECT_EQ(written, 0u);
}

TEST_F(SpoolerTest, PlantedLinkIsNotFollowed)
{
    // The folder must exist before the link can be planted in it.
    ASSERT_TRUE(platform::SystemImage::EnsureSpoolFolder());
    const std::string victim = image.folder / "victim";
    testenv::WriteText(victim, "keep");
    ASSERT_EQ(symlink(victim.c_str(), SpoolFile("Label 1.prn").c_str()), 0);
    SpoolJob job;
    // Start refuses a spool file that is a symlink and leaves its target unchanged.
    EXPECT_FALSE(job.Start("Label 1"));
    EXPECT_EQ(testenv::ReadText(victim), "keep");
}

TEST_F(SpoolerTest, SecondJobWaitsForTheFirst)
{
    // The second job runs in a process forked before the first job opens its file
    // (a fork after it would share the first job's locked descriptor).
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    if (child == 0) {
        close(go[1]);
        char c = 0;
        // The child blocks until the parent has started the first job, and exits with 2 if the
        // pipe breaks instead.
        if (read(go[0], &c, 1) != 1) _exit(2);
        SpoolJob second;
        size_t n = 0;
        bool ok = second.Start("Label 1") && second.Write("B", 1, n) && second.End();
        _exit(ok ? 0 : 1);
    }
    close(go[0]);

    SpoolJob first;
    ASSERT_TRUE(first.Start("Label 1"));
    size_t written = 0;
    ASSERT_TRUE(first.Write("A1", 2, written));
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    // The child's Start runs during this pause. The second job's "B" ends up after "A2", which
    // shows the first job held the file from Start until End.
    usleep(300 * 1000);
    ASSERT_TRUE(first.Write("A2", 2, written));
    first.End();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testenv::ReadText(SpoolFile("Label 1.prn")), "A1A2B");
}

} // namespace
