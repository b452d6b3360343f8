// A stand-in UNZIP32.so that extracts nothing: it writes into the folder it is given
// what it was called with, so the tests can read the records back byte for byte.
// The archive it is given is a text file whose number (0 when none) is its answer.
// FAKE_MARKER names the copy, so a test can tell which of two was loaded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "unzip32/UnzipRecords.h"

namespace {

void WriteFile(const std::string& path, const void* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

int AnswerOf(const char* zipPath)
{
    int answer = 0;
    if (FILE* f = std::fopen(zipPath, "rb")) {
        if (std::fscanf(f, "%d", &answer) != 1) answer = 0;
        std::fclose(f);
    }
    return answer;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int Wiz_SingleEntryUnzip(int fileCount, char** files,
                                                                           int excludeCount, char** excludes,
                                                                           UnzipOptions* options,
                                                                           UnzipCallbacks* callbacks)
{
    if (options == nullptr || options->folder == nullptr || options->zipPath == nullptr) return 99;
    const std::string folder = options->folder;
    WriteFile(folder + "/marker.txt", FAKE_MARKER, std::strlen(FAKE_MARKER));
    WriteFile(folder + "/options.bin", options, sizeof *options);

    // Plain C formatting: what the C++ library formats numbers with would keep this
    // library loaded after it is closed.
    std::string report;
    char line[512];
    std::snprintf(line, sizeof line, "counts=%d,%d lists=%s,%s\n", fileCount, excludeCount,
                  files == nullptr ? "null" : "set", excludes == nullptr ? "null" : "set");
    report += line;
    report += std::string("zip=") + options->zipPath + "\n";
    report += "folder=" + folder + "\n";
    if (callbacks != nullptr) {
        WriteFile(folder + "/callbacks.bin", callbacks, sizeof *callbacks);
        char text[] = "some text";
        if (callbacks->print) {
            std::snprintf(line, sizeof line, "print=%d\n", callbacks->print(text, 9));
            report += line;
        }
        char name[] = "a.tq3";
        if (callbacks->replace) {
            std::snprintf(line, sizeof line, "replace=%d\n", callbacks->replace(name));
            report += line;
        }
        char buffer[8] = "unset";
        if (callbacks->password) {
            const int32_t got = callbacks->password(buffer, sizeof buffer, "Password:", "a.tq3");
            std::snprintf(line, sizeof line, "password=%d buffer=%.7s\n", got, buffer);
            report += line;
        }
        if (callbacks->message) {
            callbacks->message(10, 5, 500, 1, 2, 2024, 3, 4, ' ', "a.tq3", "Defl:N", 0x1234, ' ');
            report += "message=returned\n";
        }
    }
    WriteFile(folder + "/report.txt", report.data(), report.size());
    return AnswerOf(options->zipPath);
}
