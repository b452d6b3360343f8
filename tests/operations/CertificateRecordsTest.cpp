// The certificate records and the upload block read from a file: sizes at the edges
// of the 16-bit length field and the file failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "TestRoot.h"
#include "operations/CertificateRecords.h"
#include "operations/DataBuffer.h"

namespace certtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Contents copies every byte the buffer holds; Head copies only the first n, so callers pass an n
// no larger than the buffer's size.
Bytes Contents(const CDataBuffer& buffer) { return Bytes(buffer.Data(), buffer.Data() + buffer.Size()); }
Bytes Head(const CDataBuffer& buffer, size_t n) { return Bytes(buffer.Data(), buffer.Data() + n); }

class CertificateRecordsTest : public ::testing::Test {
protected:
    // Writes the content under the root's "files/" folder and returns its path, so a table row can
    // create its file inline.
    std::string File(const std::string& name, const std::string& content)
    {
        const std::string path = root_.PathOf("files/" + name);
        root_.WriteFile(path, content);
        return path;
    }

    harness::TestRoot root_;
};

// Each record is a 9-byte header and then the payload. The header is five fixed bytes, a
// little-endian 16-bit length equal to the payload size plus two, a zero byte, and the kind byte
// given as the first argument. For 300 bytes the length is 302 = 0x012E, written 0x2E 0x01. For
// 510 it is 512, written 0x00 0x02. For 65533 it is 65535, which fills the field. For 65534 the
// length would be 65536, so the call fails and appends nothing.
TEST_F(CertificateRecordsTest, RecordHeadersCarryThePayloadSizePlusTwo)
{
    struct Row {
        size_t size;
        bool accepted;
        Bytes header;
    };
    const Row kRows[] = {
        {0, true, {0x1B, 0x69, 0x58, 0x39, 0x31, 0x02, 0x00, 0x00, 0x64}},
        {300, true, {0x1B, 0x69, 0x58, 0x39, 0x31, 0x2E, 0x01, 0x00, 0x64}},
        {510, true, {0x1B, 0x69, 0x58, 0x39, 0x31, 0x00, 0x02, 0x00, 0x64}},
        {65533, true, {0x1B, 0x69, 0x58, 0x39, 0x31, 0xFF, 0xFF, 0x00, 0x64}},
        {65534, false, {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.size);
        const Bytes payload(row.size, 0x41);
        CDataBuffer out;
        EXPECT_EQ(AppendCertificateRecord(0x64, payload.data(), static_cast<uint32_t>(payload.size()), &out),
                  row.accepted);
        if (!row.accepted) {
            EXPECT_EQ(out.Size(), 0u);
            continue;
        }
        ASSERT_EQ(out.Size(), 9 + row.size);
        EXPECT_EQ(Head(out, 9), row.header);
        EXPECT_EQ(Bytes(out.Data() + 9, out.Data() + out.Size()), payload);
    }
    // A null output buffer is refused.
    EXPECT_FALSE(AppendCertificateRecord(0x64, nullptr, 0, nullptr));
}

// The password record (kind 0x30, length 2 + 2 = 4) comes first and the data record (kind 0x31)
// second. The 0xAA already in the buffer stays in front of both.
TEST_F(CertificateRecordsTest, ClientRecordsAreAppendedAfterWhatTheBufferHolds)
{
    CDataBuffer out;
    ASSERT_TRUE(out.Append("\xAA", 1));
    const Bytes data = {'P', 'K'};
    ASSERT_TRUE(AppendClientCertificateRecords("ab", &out, data.data(), 2));
    EXPECT_EQ(Contents(out), (Bytes{0xAA, 0x1B, 0x69, 0x58, 0x39, 0x31, 0x04, 0x00, 0x00, 0x30, 'a', 'b',
                                    0x1B, 0x69, 0x58, 0x39, 0x31, 0x04, 0x00, 0x00, 0x31, 'P',  'K'}));
    EXPECT_FALSE(AppendClientCertificateRecords("ab", nullptr, data.data(), 2));
    CDataBuffer untouched;
    // A password one byte past the limit stops both records, so the buffer holds neither.
    EXPECT_FALSE(AppendClientCertificateRecords(std::string(65534, 'p'), &untouched, data.data(), 2));
    EXPECT_EQ(untouched.Size(), 0u);
}

TEST_F(CertificateRecordsTest, UploadBlockFromAFile)
{
    const std::string pem = File("ca.pem", "-----PEM-----");
    CDataBuffer ca;
    // -1 is the success result of these calls. The CA record has kind 0x64 and length 13 + 2 = 15
    // = 0x0F, and the password argument is never written.
    ASSERT_EQ(GetCertificateFileData(pem, &ca, "ignored", false), -1);
    EXPECT_EQ(Head(ca, 9), (Bytes{0x1B, 0x69, 0x58, 0x39, 0x31, 0x0F, 0x00, 0x00, 0x64}));
    EXPECT_EQ(ca.Size(), 9u + 13u) << "a CA upload carries no password";

    CDataBuffer client;
    // For a client upload an empty password still produces a password record of length 0 + 2, then
    // the data record follows.
    ASSERT_EQ(GetCertificateFileData(pem, &client, "", true), -1);
    EXPECT_EQ(Contents(client),
              (Bytes{0x1B, 0x69, 0x58, 0x39, 0x31, 0x02, 0x00, 0x00, 0x30, 0x1B, 0x69, 0x58, 0x39, 0x31, 0x0F, 0x00,
                     0x00, 0x31, '-',  '-',  '-',  '-',  '-',  'P',  'E',  'M',  '-',  '-',  '-',  '-',  '-'}));
}

// Every failure leaves the output empty. A missing file gives 108. An empty file, a directory and
// a 65534-byte file give 109. 65533 bytes is the largest file that still fits one record.
TEST_F(CertificateRecordsTest, FilesThatCannotBeSent)
{
    harness::MakeDirectories(root_.PathOf("files/folder.pem"));
    struct Row {
        const char* name;
        std::string path;
        ResultCode result;
    };
    const Row kRows[] = {
        {"missing", root_.PathOf("files/none.pem"), 108},
        {"empty", File("empty.pem", ""), 109},
        {"a folder", root_.PathOf("files/folder.pem"), 109},
        {"too long for one record", File("big.pem", std::string(65534, 'x')), 109},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        CDataBuffer out;
        EXPECT_EQ(GetCertificateFileData(row.path, &out, "", false), row.result);
        EXPECT_EQ(out.Size(), 0u);
    }
    CDataBuffer largest;
    EXPECT_EQ(GetCertificateFileData(File("max.pem", std::string(65533, 'x')), &largest, "", false), -1);
    EXPECT_EQ(largest.Size(), 9u + 65533u);

    const std::string p12 = File("a.p12", "x");
    // A null output buffer and a password too long for its record both give 101, and nothing is
    // appended.
    EXPECT_EQ(GetCertificateFileData(p12, nullptr, "", true), 101);
    CDataBuffer out;
    EXPECT_EQ(GetCertificateFileData(p12, &out, std::string(65534, 'p'), true), 101);
    EXPECT_EQ(out.Size(), 0u);
}

TEST_F(CertificateRecordsTest, AFileThatReadsShorterThanItsLengthIsNotSentInPart)
{
    // A kernel attribute file says 4096 bytes and reads a few: what was read is only
    // part of what the file claimed to hold.
    const std::string path = "/sys/devices/system/cpu/online";
    struct stat st {};
    // The test needs a regular file whose reported size is over 64 bytes. Where the path is not
    // one, the test is skipped rather than failed.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 64) {
        GTEST_SKIP() << path << " is not a file that reads shorter than its length here";
    }
    CDataBuffer out;
    // Reading fewer bytes than the reported size gives 301 and appends nothing, not the bytes that
    // were read.
    EXPECT_EQ(GetCertificateFileData(path, &out, "", false), 301);
    EXPECT_EQ(out.Size(), 0u);
}

} // namespace
} // namespace certtest
