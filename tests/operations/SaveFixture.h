#pragma once
// In-process tests of the converter bridge and the save operations: the transfer
// tests' fixture (test root, program folder, debug log, fake clock, the caching
// status fake that reports series '7' model 'E' and the device name
// "Tarvell HX-5170K") plus converter builds placed into the program folder: the
// stand-in build of FakeConverter.cpp, or a real build of the converter.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TransferFixture.h"
#include "operations/RpkReader.h"

// The stand-in builds (paths of the built libraries).
inline constexpr const char* kFakeConverter = FAKE_CONVERTER_FULL;
inline constexpr const char* kFakeConverterWithoutBin = FAKE_CONVERTER_WITHOUT_BIN;
inline constexpr const char* kFakeConverterWithoutLyf = FAKE_CONVERTER_WITHOUT_LYF;

// 1700000000 s after 1970 as a file time: 133444736000000000 = 0x01DA1747C66D0000.
inline constexpr long kSourceSeconds = 1700000000;
inline const std::string kSourceTimeBytes("\x00\x00\x6D\xC6\x47\x17\xDA\x01", 8);

// ESC "%-12345X@PJL ENTER LANGUAGE=PCL" LF ESC CR "!12355F".
inline const std::string kPreamble = std::string("\x1B") + "%-12345X@PJL ENTER LANGUAGE=PCL" + "\n\x1B\r" + "!12355F";
inline const std::string kLeadIn("\x1B\x69\x46\x49\x1B\x69\x46\x44", 8);

// The stand-in build's package of a template file of one record with a 128-byte
// header: its model name "FAKEPKG" (no pad after its 0 byte), the lead-in, the
// header, the size field repeated, the body.
inline std::string FakePackage(const std::string& tq3)
{
    return ::kPreamble + "FAKEPKG" + std::string(1, '\0') + ::kLeadIn + tq3.substr(0, 128) + tq3.substr(16, 4) +
           tq3.substr(128);
}

class SaveTest : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        converterLog_ = Root().Path() + "/converter.log";
        setenv("FAKE_CNV_LOG", converterLog_.c_str(), 1);
    }

    std::string ProgramFolder() { return Root().Path() + "/program/"; }
    std::string TempFolder() { return Root().TempDir() + "/"; }

    // Places a build as <program folder>[ConvertDlls/]<name>.
    void InstallConverter(const std::string& built, bool inConvertDlls, const std::string& name = "qtrn4537.so")
    {
        const std::string folder = ProgramFolder() + (inConvertDlls ? "ConvertDlls/" : "");
        std::filesystem::create_directories(folder);
        // A new file rather than new bytes in a file that a loaded library maps.
        std::filesystem::remove(folder + name);
        std::filesystem::copy_file(built, folder + name);
    }

    // The lines the stand-in build logged, in order.
    std::vector<std::string> ConverterCalls() const
    {
        std::vector<std::string> lines;
        std::ifstream in(converterLog_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Names of the entries of a folder, sorted; the debug folder left out.
    static std::vector<std::string> Entries(const std::string& folder)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name != "Zentag_debug") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The one package in the working folder ("" and a failure when there is not
    // exactly one), by its name.
    std::string SavedPackageName()
    {
        std::vector<std::string> packages;
        for (const std::string& name : Entries(WorkingFolder())) {
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rpk") == 0) packages.push_back(name);
        }
        if (packages.size() != 1) {
            ADD_FAILURE() << packages.size() << " packages in the working folder";
            return {};
        }
        return packages[0];
    }
    // Every package saved must be one that the package reader of /send_rpk: takes.
    std::string SavedPackage()
    {
        const std::string name = SavedPackageName();
        if (name.empty()) return {};
        PackageRead read;
        EXPECT_EQ(ReadRpkFile(WorkingFolder() + name, &read), kResultSuccess) << name << " does not read back";
        return Root().ReadFile(WorkingFolder() + name);
    }

    // A source file with a known last-write time.
    std::string WriteSource(const std::string& name, const std::string& bytes)
    {
        const std::string path = WriteFile(name, bytes);
        struct timespec times[2] = {{kSourceSeconds, 0}, {kSourceSeconds, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    std::string ReadBack(const std::string& path) { return Root().ReadFile(path); }

private:
    std::string converterLog_;
};

// The model codes of the printer in the status fake's block.
inline void SetPrinterCodes(FakeStatus& status, char series, char model)
{
    status.live.bytes[3] = static_cast<uint8_t>(series);
    status.live.bytes[4] = static_cast<uint8_t>(model);
}
