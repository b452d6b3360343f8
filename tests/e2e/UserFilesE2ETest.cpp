// Paths that the user names but that are no regular file: a named pipe (nobody
// writes into it, so a blocking open would wait for ever), a folder and a device.
// Every command that takes a file refuses them at once, before anything reaches the
// printer, with its result for a file that cannot be opened or is not there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "Packages.h"
#include "TargetE2ETest.h"

namespace e2e {
namespace {

enum class Kind { Pipe, Folder, Device };

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Pipe:
        return "pipe";
    case Kind::Folder:
        return "folder";
    case Kind::Device:
        return "device";
    }
    return "";
}

class UserFilesE2ETest : public TargetE2ETest {
protected:
    // A path named `name` in a fresh folder of its own that is a `kind`.
    std::string Make(Kind kind, const std::string& name)
    {
        const std::string path = Root().PathOf(std::string(KindName(kind)) + "/" + name);
        harness::MakeDirectories(Root().PathOf(KindName(kind)));
        switch (kind) {
        case Kind::Pipe:
            EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
            break;
        case Kind::Folder:
            EXPECT_TRUE(harness::MakeDirectories(path)) << path;
            break;
        case Kind::Device:
            EXPECT_EQ(symlink("/dev/null", path.c_str()), 0) << path;
            break;
        }
        return path;
    }
};

TEST_F(UserFilesE2ETest, WhatIsNoRegularFileIsRefusedBeforeAnythingIsSent)
{
    StartPrinter();
    TemplateSpec layout;
    layout.title = "LABEL";
    layout.body = Body(1000);
    const std::string package = WriteData("label.rpk", Package("HX-5170K", {layout}));

    for (Kind kind : {Kind::Pipe, Kind::Folder, Kind::Device}) {
        const struct {
            Channel channel;
            std::string option; // the file's option, to which the path is appended
            std::string name;   // the file's name
            int code;
        } cases[] = {
            {Channel::Address, "/send_rpk:", "x.rpk", 109},
            {Channel::Address, "/send_bin:", "x.bin", 109},
            {Channel::Address, "/send_csv:", "x.csv", 109},
            {Channel::Address, "/save_rpk:", "x.csv", 109},
            {Channel::Address, "/save_rpk:", "x.bin", 109},
            {Channel::Address, "/save_rpk:", "x.tq3", 109},
            // The list itself, and an entry of a list after one that would be sent.
            {Channel::Address, "/send_multiple_files:", "list.csv", 109},
            {Channel::Address, "/send_multiple_files:" + package + ",", "x.bin", 108},
            {Channel::UsbQueue, "/send_tq3:", "x.tq3", 109},
            {Channel::UsbQueue, "/send_tqz:", "x.tqz", 109},
            {Channel::UsbQueue, "/send_font:", "x.ttf", 109},
            {Channel::UsbQueue, "/send_multiple_files:" + package + ",", "x.tq3", 108},
        };
        for (const auto& c : cases) {
            const std::string path = Make(kind, c.name);
            const std::string argument = c.option + path;
            SCOPED_TRACE(std::string(KindName(kind)) + " " + ChannelName(c.channel) + " " + argument);
            harness::ZentagRunOptions options;
            options.timeout = std::chrono::milliseconds(20000);
            const harness::RunResult r = RunZentag({Target(c.channel), argument}, options);
            ASSERT_TRUE(r.exited) << harness::Describe(r);
            EXPECT_EQ(r.exitStatus, c.code) << harness::Describe(r);
            const std::string line = ResultLine(c.code);
            EXPECT_TRUE(r.out.size() >= line.size() &&
                        r.out.compare(r.out.size() - line.size(), line.size(), line) == 0)
                << r.out;
            harness::RemoveTree(Root().PathOf(KindName(kind)));
        }
        // Without a printer: the font file built from a font.
        const std::string font = Make(kind, "x.ttf");
        harness::ZentagRunOptions options;
        options.timeout = std::chrono::milliseconds(20000);
        const harness::RunResult r = RunZentag({"/save_bin:" + font}, options);
        ASSERT_TRUE(r.exited) << KindName(kind) << " " << harness::Describe(r);
        EXPECT_EQ(r.exitStatus, 109) << KindName(kind) << " " << harness::Describe(r);
        harness::RemoveTree(Root().PathOf(KindName(kind)));
    }

    EXPECT_EQ(ReceivedOverTcp(0), "");
    EXPECT_EQ(Commands("raster_mode"), 0u);
    EXPECT_EQ(Commands("file_transfer"), 0u);
    EXPECT_EQ(Commands("font_upload"), 0u);
    EXPECT_TRUE(UsbPortLockFree());
}

} // namespace
} // namespace e2e
