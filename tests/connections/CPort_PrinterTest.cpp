// The print-queue port: what the program asks of it, and the RAW document it
// can append to the queue's spool file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "QueueImage.h"
#include "connections/CPort_Printer.h"
#include "platform/devices/Spooler.h"

namespace {

// Reads the file in binary mode so that the spool file can be compared byte for byte with what was
// written, including NUL and high bytes.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Byte i is (7i + i/251) & 0xFF; for example, i = 300 gives (2100 + 1) & 0xFF = 53. The i/251 term
// shifts the sequence every 251 bytes, so a piece written twice or out of order changes the
// comparison.
std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return s;
}

class CPort_PrinterTest : public QueueImageTest {};

// Needs no queue: these calls answer without an open document.
TEST_F(CPort_PrinterTest, AnswersAsANonNetworkPort)
{
    CPort_Printer port("Label 1");
    EXPECT_FALSE(port.IsLanPort());
    EXPECT_FALSE(port.IsDllLoaded());
    EXPECT_TRUE(port.SetTimeout(1));
    port.SetReadUntilTimeout(true);

    // Starts at 77 so that the check below proves Read set the count to 0 rather than leaving it
    // alone.
    uint32_t read = 77;
    char buffer[4] = {};
    EXPECT_TRUE(port.Read(buffer, sizeof buffer, &read));
    EXPECT_EQ(read, 0u);
    // A null count makes Read fail even though the same read with a count succeeds.
    EXPECT_FALSE(port.Read(buffer, sizeof buffer, nullptr));
    EXPECT_TRUE(port.Close());
}

TEST_F(CPort_PrinterTest, WritesARawDocumentToTheQueue)
{
    AddQueue("Label 1", "USB001");
    CPort_Printer port("Label 1");
    ASSERT_TRUE(port.Open(0));
    EXPECT_TRUE(port.IsOpen());

    // More than two pieces, with a short last one; SetTimeout must not shorten
    // the fixed limit.
    EXPECT_TRUE(port.SetTimeout(0));
    const std::string data = Pattern(25001);
    uint32_t written = 0;
    // Write reports success with -1, and written carries the whole byte count.
    EXPECT_EQ(port.Write(data.data(), static_cast<uint32_t>(data.size()), &written), -1);
    EXPECT_EQ(written, 25001u);

    const std::string second =
        "\x1b"
        "iS";
    // Passes the string's three bytes exactly, not a null-terminated length.
    EXPECT_EQ(port.Write(second.data(), 3, &written), -1);
    EXPECT_EQ(written, 3u);
    // The second write lands after the first in the same spool file, so both writes belong to one
    // document.
    EXPECT_EQ(ReadAll(platform::Spooler::SpoolFilePath("Label 1")), data + second);

    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(CPort_PrinterTest, SendFileWritesHeaderThenData)
{
    AddQueue("Label 1", "USB001");
    CPort_Printer port("Label 1");
    ASSERT_TRUE(port.Open(1));
    const std::string header(128, '\x90');
    const std::string data = Pattern(12345);
    uint32_t written = 0;
    // The header goes in front of the data in the spool file, but it is not part of the count.
    EXPECT_EQ(port.SendFile(header.data(), 128, data.data(), 12345, &written), -1);
    EXPECT_EQ(written, 12345u); // data bytes only
    EXPECT_EQ(ReadAll(platform::Spooler::SpoolFilePath("Label 1")), header + data);
}

TEST_F(CPort_PrinterTest, RefusalsAndFailures)
{
    AddQueue("Label 1", "USB001");
    CPort_Printer port("Label 1");
    const char byte = 'x';
    // Starts at 99 so that the check after the unopened write shows that written was reset to 0.
    uint32_t written = 99;

    // Bad arguments come first, open or not.
    EXPECT_EQ(port.Write(nullptr, 1, &written), 0);
    EXPECT_EQ(port.Write(&byte, 0, &written), 0);
    EXPECT_EQ(port.Write(&byte, 1, nullptr), 0);
    EXPECT_EQ(port.SendFile(nullptr, 1, &byte, 1, &written), 0);
    EXPECT_EQ(port.SendFile(&byte, 1, &byte, 0, &written), 0);

    // Not opened: the document cannot be started.
    EXPECT_EQ(port.Write(&byte, 1, &written), 301);
    EXPECT_EQ(written, 0u);

    CPort_Printer unknown("No Such Queue");
    EXPECT_FALSE(unknown.Open(0));
    EXPECT_EQ(unknown.Write(&byte, 1, &written), 301);
    // A failed Open must not leave a spool file behind for a queue that does not exist.
    EXPECT_FALSE(Root().Exists(platform::Spooler::SpoolFilePath("No Such Queue")));
}

} // namespace
