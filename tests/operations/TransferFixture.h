#pragma once
// In-process tests of the transfer steps and the sends: a fresh test root applied to
// the process, a program folder of its own with the debug switch on (so the log can
// be read back), a fake clock for every wait, and the fakes wired into an operations
// object. Files are written byte by byte, by hand, from the file formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ProgramTestRoot.h"
#include "ConsoleCapture.h"
#include "FakePort.h"
#include "LogLines.h"
#include "FakeStatus.h"
#include "FakeVireon.h"
#include "StatusBlockBuilder.h"
#include "Wire.h"
#include "common/ConsoleWriter.h"
#include "common/DebugLog.h"
#include "common/ProgramFolder.h"
#include "operations/PrinterOperations.h"
#include "operations/TransferSteps.h"
#include "platform/process/Clock.h"

using testsupport::FakePort;
using testsupport::FakeStatus;
using testsupport::FakeVireon;
using testsupport::FileStatusReply;
using testsupport::StatusBlockBuilder;
using testsupport::StatusReply;
using testsupport::Wire;

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- Bytes of files, written out from the formats -----------------------------

inline void PutU16(std::string& s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
inline void PutU32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    PutU32(s, 0, v);
    return s;
}

// One template header: mark 0x90, head size, series, model, country, type word at 6,
// checksum at 14, data size at 16, last-write time at 20 (low half first),
// reconnect byte at 29, title at 32.
struct HeaderSpec {
    uint8_t headSize = 0x80;
    char series = '7';
    char model = 'E';
    char country = '0';
    uint16_t type = 0x0100;
    uint16_t checksum = 0x1234;
    uint32_t dataSize = 4;
    uint32_t timeLow = 0x89ABCDEF;
    uint32_t timeHigh = 0x01D9A0B1;
    uint8_t reconnect = 1;
    std::string title = "LABEL01";
};

inline std::string Header(const HeaderSpec& h)
{
    std::string s(h.headSize, '\0');
    s[0] = static_cast<char>(0x90);
    s[1] = static_cast<char>(h.headSize);
    s[2] = h.series;
    s[3] = h.model;
    s[4] = h.country;
    PutU16(s, 6, h.type);
    PutU16(s, 14, h.checksum);
    PutU32(s, 16, h.dataSize);
    PutU32(s, 20, h.timeLow);
    PutU32(s, 24, h.timeHigh);
    s[29] = static_cast<char>(h.reconnect);
    for (size_t i = 0; i < h.title.size() && i < 16; ++i) s[32 + i] = h.title[i];
    return s;
}

// The data of a record: dataSize bytes counting up from 1.
inline std::string RecordData(const HeaderSpec& h)
{
    std::string d(h.dataSize, '\0');
    for (uint32_t i = 0; i < h.dataSize; ++i) d[i] = static_cast<char>(i + 1);
    return d;
}

// A template-data file: the header and its data.
inline std::string Tq3File(const HeaderSpec& h) { return Header(h) + RecordData(h); }

// A transfer package: ESC "%-12345X@PJL ENTER LANGUAGE=PCL" LF ESC CR "!12355F", the
// model name and its 0 byte, one pad byte when that ends at an odd offset, then per
// record the lead-in ESC i F I ESC i F D, the header, the repeated data size and the
// data.
inline std::string Package(const std::string& modelName, const std::vector<HeaderSpec>& records)
{
    std::string s = std::string("\x1B") + "%-12345X@PJL ENTER LANGUAGE=PCL" + "\n\x1B\r" + "!12355F";
    s += modelName;
    s += '\0';
    if (s.size() % 2 != 0) s += '\0';
    for (const HeaderSpec& h : records) {
        s += "\x1B\x69\x46\x49\x1B\x69\x46\x44";
        s += Header(h);
        s += U32(h.dataSize);
        s += RecordData(h);
    }
    return s;
}

// The stored header the printer lists for a record written from `h`.
inline Tq3HeaderInfo StoredHeader(const HeaderSpec& h)
{
    Tq3HeaderInfo info;
    info.headMark = 0x90;
    info.headSize = h.headSize;
    info.series = h.series;
    info.model = h.model;
    info.country = h.country;
    info.type = h.type;
    info.checksum = h.checksum;
    info.dataSize = h.dataSize;
    info.lastWriteLow = h.timeLow;
    info.lastWriteHigh = h.timeHigh;
    for (size_t i = 0; i < h.title.size() && i < 16; ++i) info.title[i] = static_cast<uint8_t>(h.title[i]);
    return info;
}

// The printer's own stored templates: three of them, the second naming series '7'
// and model 'E' (the device code 4537).
inline std::vector<Tq3HeaderInfo> FactoryHeaders()
{
    std::vector<Tq3HeaderInfo> list;
    for (const char* title : {"SYS-A", "SYS-B", "SYS-C"}) {
        HeaderSpec h;
        h.type = 0x0B00;
        h.title = title;
        list.push_back(StoredHeader(h));
    }
    return list;
}

inline const Bytes kRasterMode = {0x1B, 0x69, 0x61, 0x01};
inline const Bytes kRasterModeAndTimeout = {0x1B, 0x69, 0x61, 0x01, 0x1B, 0x69, 0x46, 0x74, 0x01, 0x3C};
inline const Bytes kLeaveRasterMode = {0x1B, 0x69, 0x61, 0xFF};

// ---- The fixture ----------------------------------------------------------------

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = std::make_unique<testsupport::ProgramTestRoot>();
        harness::MakeDirectories(Root().Path() + "/files");
        program_->EnableDebugSwitch();
        clockOverride_ = std::make_unique<platform::ScopedClockOverride>(clock);
        status.stored = FactoryHeaders();
        Connect();
    }

    void TearDown() override
    {
        capture_.reset();
        clockOverride_.reset();
        program_.reset();
    }

    void Connect()
    {
        ops.SetPortInstances(&dataPort, &firmwarePort, &status, &vireon, &console);
        steps.SetPortInstances(&dataPort, &firmwarePort, &status, &vireon, &console);
    }

    std::string Log() const { return program_->Log(); }
    bool Logged(const std::string& line) const { return testsupport::LogHasMessage(Log(), line); }
    void ClearLog() const { program_->ClearLog(); }

    // Writes a file into the test root's files folder; its full path.
    std::string WriteFile(const std::string& name, const std::string& content) const
    {
        const std::string path = Root().Path() + "/files/" + name;
        Root().WriteFile(path, content);
        return path;
    }
    std::string FilesFolder() const { return program_->Root().Path() + "/files/"; }
    // Where files saved for the user go; ends with '/'.
    const std::string& WorkingFolder() const { return program_->WorkingFolder(); }
    harness::TestRoot& Root() { return program_->Root(); }
    const harness::TestRoot& Root() const { return program_->Root(); }

    // What the operations print while the capture runs.
    void CaptureConsole() { capture_ = std::make_unique<testsupport::ConsoleCapture>(); }
    std::string Console()
    {
        std::string printed = capture_ ? capture_->Take() : std::string();
        capture_.reset();
        return printed;
    }

    uint64_t Elapsed() { return clock.NowMs() - kClockStart; }

    static constexpr uint64_t kClockStart = 1000000;
    platform::FakeClock clock{kClockStart};
    Wire wire;
    // Both note Open, Read, Write and SendFile on the wire, as "data." and "port.".
    FakePort dataPort{&wire, "data"};
    FakePort firmwarePort{&wire, "port"};
    FakeStatus status{&wire, &clock};
    FakeVireon vireon{&wire};
    CConsoleWriter console;
    CPrinterOperations ops;
    // The transfer steps on the same fakes, for the cases no operation reaches alone.
    CTransferSteps steps;

private:
    std::unique_ptr<testsupport::ProgramTestRoot> program_;
    std::unique_ptr<platform::ScopedClockOverride> clockOverride_;
    std::unique_ptr<testsupport::ConsoleCapture> capture_;
};
