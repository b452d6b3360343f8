// The save operations with the real converter build for HX-5170K in the program
// folder: the packages it makes, byte for byte.
#include <gtest/gtest.h>

#include "platform/SharedLibrary.h"

#include <string>

#include "SaveFixture.h"

namespace {

class RealConverterTest : public SaveTest {
protected:
    static void SetUpTestSuite()
    {
        // The build lists the fonts through fontconfig, whose caches live as long as
        // the process. Unloading the build would unload fontconfig too and leave the
        // leak checker with caches it can no longer name, and so not suppress.
        static const platform::SharedLibrary fontconfig("libfontconfig.so.1", platform::SharedLibrary::Lifetime::Stay);
    }

    void SetUp() override
    {
        SaveTest::SetUp();
        const std::string build = std::string(ZENTAG_BIN_DIR) + "/ConvertDlls/qtrn4537.so";
        ASSERT_TRUE(std::filesystem::exists(build)) << build;
        InstallConverter(build, true);
    }

    // The build's package of one template: the preamble, "HX-5170K", its 0 byte and
    // a pad byte (42 + 8 + 1 is odd), the lead-in, the header, the size, the body.
    static std::string BuildPackage(const std::string& header, const std::string& size, const std::string& body)
    {
        return kPreamble + "HX-5170K" + std::string(2, '\0') + kLeadIn + header + size + body;
    }
};

TEST_F(RealConverterTest, ABinFileIsSavedAsACsvTypedTemplateForThePrinter)
{
    const std::string source = WriteSource("label.bin", "\x10\x20\x30\x40\x50\x60");
    EXPECT_EQ(ops.SaveRpk(source, 0), kResultSuccess);

    // 90 80, series '7', model 'E', country '0', 0, type 0x0200 (stamped over the
    // build's 0x0B00), zeros, the body's sum 0x150, its size 6, the file's time,
    // zeros, the title "label", no database title, zeros.
    std::string header(128, '\0');
    header.replace(0, 8, std::string("\x90\x80\x37\x45\x30\x00\x00\x02", 8));
    header.replace(14, 6, std::string("\x50\x01\x06\x00\x00\x00", 6));
    header.replace(20, 8, kSourceTimeBytes);
    header.replace(32, 5, "label");
    EXPECT_EQ(SavedPackage(), BuildPackage(header, std::string("\x06\x00\x00\x00", 4), "\x10\x20\x30\x40\x50\x60"));
    EXPECT_TRUE(Entries(TempFolder()).empty());
}

TEST_F(RealConverterTest, ATemplateFileIsPackedAsItIs)
{
    HeaderSpec h;
    h.dataSize = 10;
    const std::string source = WriteFile("form.tq3", Tq3File(h));
    EXPECT_EQ(ops.SaveRpk(source, 0), kResultSuccess);
    EXPECT_EQ(SavedPackage(),
              BuildPackage(Header(h), std::string("\x0A\x00\x00\x00", 4), "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A"));
    EXPECT_TRUE(Logged("TQ3_to_RPK Succeeded."));
    EXPECT_TRUE(Entries(TempFolder()).empty());
}

TEST_F(RealConverterTest, ACsvDatabaseIsSavedForThePrinter)
{
    const std::string source = WriteSource("items.csv", "a,b\n1,2\n");
    EXPECT_EQ(ops.SaveRpk(source, 0), kResultSuccess);
    std::string package = SavedPackage();
    ASSERT_EQ(package.size(), 248u);

    // The body holds the time of the conversion at its bytes 6-13 (package offset
    // 198), and the header's checksum covers them: the checksum must be the body's
    // sum, and both are left out of the comparison.
    unsigned sum = 0;
    for (size_t i = 192; i < package.size(); ++i) sum += static_cast<uint8_t>(package[i]);
    EXPECT_EQ(static_cast<uint8_t>(package[74]) | (static_cast<uint8_t>(package[75]) << 8), sum & 0xFFFF);
    package.replace(74, 2, std::string(2, '\0'));
    package.replace(198, 8, std::string(8, '\0'));

    // Type 0x0200, body size 56, the file's time, the title "items".
    std::string header(128, '\0');
    header.replace(0, 8, std::string("\x90\x80\x37\x45\x30\x00\x00\x02", 8));
    header.replace(16, 4, std::string("\x38\x00\x00\x00", 4));
    header.replace(20, 8, kSourceTimeBytes);
    header.replace(32, 5, "items");
    // Code page 1252, 2 lines, 2 fields, the time, an index of 16 bytes (keys a and
    // 1 at the record offsets 0 and 5), the records, the title "items" in UTF-16.
    const std::string body = std::string("\xE4\x04\x02\x00\x02\x00", 6) + std::string(8, '\0') +
                             std::string("\x10\x00\x00\x00", 4) + std::string("a\x09\x00\x00\x00\x00\x0E\xF7", 8) +
                             std::string("1\x09\x05\x00\x00\x00\x0E\xF7", 8) +
                             "a\x09"
                             "b\x0E\xF7"
                             "1\x09"
                             "2\x0E\xF7" +
                             std::string(
                                 "\x05\x00"
                                 "i\x00"
                                 "t\x00"
                                 "e\x00"
                                 "m\x00"
                                 "s\x00",
                                 12);
    EXPECT_EQ(package, BuildPackage(header, std::string("\x38\x00\x00\x00", 4), body));
    EXPECT_TRUE(Entries(TempFolder()).empty());
}

} // namespace
