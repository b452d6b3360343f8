// A stand-in converter build for the bridge's tests, loaded by the program's own
// loader from a test program folder. Every call is appended to the file that
// FAKE_CNV_LOG names, one line each, so that a test can read back what reached the
// build after it has been unloaded. FAKE_CNV_INIT, FAKE_CNV_QUERY, FAKE_CNV_CONVERT
// and FAKE_CNV_PACK set the answers of Initialize, QueryInfo, the conversions into a
// template file and CnvTq3ToRpk (1 when unset).
//
// A conversion writes a 128-byte header with values the program must stamp over
// (codes 'F' 'K', type word, bytes 12-13, checksum, size, time, database title) and
// the source bytes as the body. CnvTq3ToRpk packs the template file as a package of
// the model name "FAKEPKG" and one record (FakePackageOf, SaveFixture.h), so the
// test sees exactly what was packed and by whom, and the package reads back.
//
// FAKE_CNV_SWAP: see PlayAnotherUser.
//
// Built without FAKE_CNV_WITHOUT_BIN and FAKE_CNV_WITHOUT_LYF it has every export
// the program binds; each macro leaves one of them out.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Log(const std::string& line)
{
    const char* path = std::getenv("FAKE_CNV_LOG");
    if (path == nullptr) return;
    std::ofstream(path, std::ios::app) << line << "\n";
}

int32_t Answer(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : 1;
}

std::string ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ESC "%-12345X@PJL ENTER LANGUAGE=PCL" LF ESC CR "!12355F", the name "FAKEPKG" and
// its 0 byte (50 bytes: no pad), the lead-in, the file's first 128 bytes as the
// header, its size field, the rest of the file as the body, a pad byte when odd.
std::string FakePackageOf(const std::string& tq3)
{
    std::string package = std::string("\x1B") + "%-12345X@PJL ENTER LANGUAGE=PCL" + "\n\x1B\r" + "!12355F" + "FAKEPKG" +
                          std::string(1, '\0') + "\x1B\x69\x46\x49\x1B\x69\x46\x44";
    package += tq3.substr(0, 128);
    if (tq3.size() >= 20) package += tq3.substr(16, 4);
    if (tq3.size() > 128) package += tq3.substr(128);
    if (tq3.size() > 128 && (tq3.size() - 128) % 2 != 0) package += '\0';
    return package;
}

// With FAKE_CNV_SWAP naming a folder, the build plays another user of a temporary
// folder without the sticky bit before it writes: every "beb" entry there is moved
// aside and a link to a file (or a folder with a file of the destination's name)
// of that folder put in its place, the victim's file holding "victim's file".
void PlayAnotherUser(const char* destination)
{
    const char* victim = std::getenv("FAKE_CNV_SWAP");
    const char* temp = std::getenv("TMPDIR");
    if (victim == nullptr || temp == nullptr) return;
    std::string file = destination;
    file = file.substr(file.rfind('/') + 1);
    std::vector<std::string> names;
    if (DIR* dir = opendir(temp)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, 3, "beb") == 0 && name.find(".moved") == std::string::npos) names.push_back(name);
        }
        closedir(dir);
    }
    for (const std::string& name : names) {
        const std::string entry = std::string(temp) + "/" + name;
        const std::string planted = std::string(victim) + "/" + name;
        struct stat st {};
        if (lstat(entry.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        const std::string victimFile = S_ISDIR(st.st_mode) ? planted + "/" + file : planted;
        if (S_ISDIR(st.st_mode)) mkdir(planted.c_str(), 0755);
        std::ofstream(victimFile, std::ios::binary | std::ios::trunc) << "victim's file";
        rename(entry.c_str(), (entry + ".moved").c_str());
        // A link that was not planted would let the test pass without the attack.
        if (symlink(planted.c_str(), entry.c_str()) != 0) std::abort();
    }
}

int32_t WriteTemplate(const char* name, uint16_t type, const char* source, const char* destination)
{
    Log(std::string(name) + " " + source + " " + destination);
    PlayAnotherUser(destination);
    const int32_t answer = Answer("FAKE_CNV_CONVERT");
    if (answer == 0) return 0;
    std::string body = ReadAll(source);
    if (body.size() % 2 != 0) body += '\0';
    std::string header(128, '\0');
    header[0] = static_cast<char>(0x90);
    header[1] = static_cast<char>(0x80);
    header[2] = 'F';
    header[3] = 'K';
    header[4] = '0';
    header[6] = static_cast<char>(type & 0xFF);
    header[7] = static_cast<char>(type >> 8);
    for (int i = 8; i < 14; ++i) header[i] = static_cast<char>(0xA0 + i);
    header[14] = static_cast<char>(0xAD);
    header[15] = static_cast<char>(0xDE);
    for (int i = 20; i < 28; ++i) header[i] = static_cast<char>(0x11);
    header.replace(32, 4, "FAKE");
    header.replace(48, 6, "DBNAME");
    for (int i = 64; i < 128; ++i) header[i] = static_cast<char>(0x5A);
    std::ofstream(destination, std::ios::binary | std::ios::trunc) << header << body;
    return answer;
}

} // namespace

FAKE_EXPORT int32_t Initialize(const char* text)
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&Initialize), &info);
    Log(std::string("Initialize ") + text + " " + (info.dli_fname != nullptr ? info.dli_fname : "?"));
    return Answer("FAKE_CNV_INIT");
}

FAKE_EXPORT int32_t QueryInfo(int32_t type, int32_t argument, int32_t reserved)
{
    // snprintf rather than std::to_string, whose digit table is a unique symbol that
    // would keep this library loaded after dlclose.
    char line[64];
    std::snprintf(line, sizeof line, "QueryInfo %d %d %d", type, argument, reserved);
    Log(line);
    return Answer("FAKE_CNV_QUERY");
}

FAKE_EXPORT int32_t MvGetLastError(void) { return 0; }

#ifndef FAKE_CNV_WITHOUT_LYF
FAKE_EXPORT int32_t CnvLyfToTq3(const char* source, const char* destination)
{
    Log(std::string("CnvLyfToTq3 ") + source + " " + destination);
    return 0;
}
#endif

FAKE_EXPORT int32_t CnvBmpToTq3(const char* source, const char* destination)
{
    Log(std::string("CnvBmpToTq3 ") + source + " " + destination);
    return 0;
}

FAKE_EXPORT int32_t CnvCsvToTq3(const char* source, const char* destination)
{
    return WriteTemplate("CnvCsvToTq3", 0x0200, source, destination);
}

#ifndef FAKE_CNV_WITHOUT_BIN
FAKE_EXPORT int32_t CnvBinToTq3(const char* source, const char* destination)
{
    return WriteTemplate("CnvBinToTq3", 0x0B00, source, destination);
}
#endif

FAKE_EXPORT int32_t CnvTq3ToRpk(const char* source, const char* destination)
{
    Log(std::string("CnvTq3ToRpk ") + source + " " + destination);
    const int32_t answer = Answer("FAKE_CNV_PACK");
    if (answer == 0) return 0;
    PlayAnotherUser(destination);
    std::ofstream(destination, std::ios::binary | std::ios::trunc) << FakePackageOf(ReadAll(source));
    return answer;
}
