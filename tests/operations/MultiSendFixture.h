#pragma once
// In-process tests of the zipped, CSV and multi-file sends: the save tests' fixture
// (test root, program folder with the debug log on, fake clock, the transfer fakes,
// converter builds placed into the program folder) with the unzip library beside
// the program and a printer behind the fakes that keeps what reaches it.
//
// The printer model stores the record headers of every package written to the
// firmware port and the header of every template file sent with SendFile, and a
// font from every font upload, so that the verification after a transfer finds
// what really went out. It answers every file-status read with a completion, and
// can stay silent to QueryTrStatus for a while after it has listed a template it
// had just received (the end of a transfer), as a printer still busy storing it.
#include <gtest/gtest.h>

#include "platform/process/SharedLibrary.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FontsFixture.h"
#include "LogLines.h"
#include "SaveFixture.h"
#include "ZipFiles.h"

inline constexpr const char* kUnzipLibrary = UNZIP32_PATH;
inline constexpr const char* kUnzipWithoutEntryPoint = STUB_LIBRARY_PATH;

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The printer model on the shared status fake, which it sets up and steers.
class StoringPrinter {
public:
    StoringPrinter(FakeStatus& status, FakePort& port, Wire& wire, platform::FakeClock& clock)
        : status_(status), port_(port), wire_(wire), clock_(clock)
    {
        status_.listResult = -1;
        status_.supportResult = -1;
        status_.fileReplyOnceEmpty = testsupport::StatusReplyScript{-1, FileStatusReply(0)};
        status_.intercept = [this](const std::string& query) { return Answer(query); };
    }

    // How long the printer stays silent to QueryTrStatus after a header listing that
    // found a template it had just received (the end of a transfer).
    uint64_t busyAfterListingMs = 0;
    // Runs with each header listing (the end of a transfer).
    std::function<void()> afterListing;
    // Program time of every QueryTrStatus, answered or not.
    std::vector<uint64_t> trQueries;

    // The titles of the templates stored since the start, in order.
    std::vector<std::string> storedTitles;

private:
    // What the printer does as a query comes in; a result is its answer.
    std::optional<int32_t> Answer(const std::string& query)
    {
        if (query == "QueryTrStatus") {
            trQueries.push_back(clock_.NowMs());
            if (clock_.NowMs() < busyUntil_) return 301;
        } else if (query == "QueryTq3Headers") {
            const size_t before = status_.stored.size();
            TakeWhatArrived();
            if (status_.stored.size() > before) busyUntil_ = clock_.NowMs() + busyAfterListingMs;
            if (afterListing) afterListing();
        } else if (query == "QueryFontList") {
            TakeWhatArrived();
        }
        return std::nullopt;
    }

    void TakeWhatArrived()
    {
        for (; writesSeen_ < port_.writes.size(); ++writesSeen_) TakeWrite(port_.writes[writesSeen_]);
        const int sendFiles = wire_.Count("port.SendFile");
        if (sendFiles > sendFilesSeen_) {
            sendFilesSeen_ = sendFiles;
            if (port_.sendFileResult == -1) Store(port_.sentHeader.data(), port_.sentHeader.size());
        }
    }

    void TakeWrite(const Bytes& w)
    {
        static const std::string kUel = "\x1B%-12345X";
        static const std::string kLeadIn("\x1B\x69\x46\x49\x1B\x69\x46\x44", 8);
        const std::string bytes(w.begin(), w.end());
        if (bytes.size() >= 45 && bytes.compare(0, 6, std::string("\x1B\x69\x46\x66\x00\x00", 6)) == 0) {
            // A font upload: index at 6, name at 7 (15 bytes), checksum at 39, size at 41.
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
            std::string name(bytes.data() + 7, 15);
            name = name.substr(0, name.find('\0'));
            status_.lists.back().push_back(FontEntry(p[6], name, Le16(p + 39), Le32(p + 41)));
            return;
        }
        if (bytes.compare(0, kUel.size(), kUel) != 0) return;
        // A package: records from the first lead-in on, each lead-in, header, size
        // and body, a pad byte after an odd body.
        size_t at = bytes.find(kLeadIn, 42);
        while (at != std::string::npos && at + 8 + 64 <= bytes.size() && bytes.compare(at, 8, kLeadIn) == 0) {
            const auto* header = reinterpret_cast<const uint8_t*>(bytes.data() + at + 8);
            const size_t headSize = header[1];
            if (headSize != 0x80 && headSize != 0x40) break;
            Store(header, headSize);
            at += 8 + headSize + 4 + Le32(header + 16);
            if (at < bytes.size() && bytes[at] == '\0') ++at;
        }
    }

    void Store(const uint8_t* header, size_t size)
    {
        if (size < 64) return;
        Tq3HeaderInfo info;
        info.headMark = header[0];
        info.headSize = header[1];
        info.series = static_cast<char>(header[2]);
        info.model = static_cast<char>(header[3]);
        info.country = static_cast<char>(header[4]);
        info.type = Le16(header + 6);
        info.checksum = Le16(header + 14);
        info.dataSize = Le32(header + 16);
        info.lastWriteLow = Le32(header + 20);
        info.lastWriteHigh = Le32(header + 24);
        for (int i = 0; i < 16; ++i) info.title[i] = header[32 + i];
        status_.stored.push_back(info);
        std::string title(reinterpret_cast<const char*>(header + 32), 16);
        storedTitles.push_back(title.substr(0, title.find('\0')));
    }

    FakeStatus& status_;
    FakePort& port_;
    Wire& wire_;
    platform::FakeClock& clock_;
    uint64_t busyUntil_ = 0;
    size_t writesSeen_ = 0;
    int sendFilesSeen_ = 0;
};

class MultiSendTest : public SaveTest {
protected:
    static void SetUpTestSuite()
    {
        // The converter build lists fonts through fontconfig, whose caches live as
        // long as the process: kept loaded when the build is unloaded, so that the
        // leak checker can still name (and suppress) them.
        static const platform::SharedLibrary fontconfig("libfontconfig.so.1", platform::SharedLibrary::Lifetime::Stay);
    }

    void SetUp() override
    {
        SaveTest::SetUp();
        printer.stored = FactoryHeaders();
        ops.SetPortInstances(&dataPort, &firmwarePort, &printer, &vireon, &console);
    }

    // The unzip library (or a stand-in) beside the program as UNZIP32.so.
    void InstallUnzip(const std::string& library = kUnzipLibrary)
    {
        std::filesystem::remove(ProgramFolder() + "UNZIP32.so");
        std::filesystem::copy_file(library, ProgramFolder() + "UNZIP32.so");
    }
    void InstallRealConverter()
    {
        const std::string build = std::string(ZENTAG_BIN_DIR) + "/ConvertDlls/qtrn4537.so";
        ASSERT_TRUE(std::filesystem::exists(build)) << build;
        InstallConverter(build, true);
    }

    // A zip archive in the files folder; its path.
    std::string WriteArchive(const std::string& name, const std::vector<unziptest::ZipMember>& members)
    {
        const std::string path = FilesFolder() + name;
        EXPECT_TRUE(unziptest::WriteZip(path, members));
        return path;
    }

    // The messages of the debug log's lines, time stamps cut off.
    std::vector<std::string> LogLines() const { return testsupport::LogMessages(Log()); }
    // True when a line of the log is exactly `message` (Logged also finds it inside
    // a longer, indented line).
    bool LoggedExactly(const std::string& message) const
    {
        const std::vector<std::string> lines = LogLines();
        return std::find(lines.begin(), lines.end(), message) != lines.end();
    }
    // The log lines that begin with `prefix`, in order.
    std::vector<std::string> LogLinesStarting(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : LogLines())
            if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
        return found;
    }

    FakeStatus printer{&wire, &clock};
    StoringPrinter storing{printer, firmwarePort, wire, clock};
};
