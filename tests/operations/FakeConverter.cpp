// A stand-in converter build for the bridge's tests, loaded by the program's own
// loader from a test program folder. Every call is appended to the file that
// FAKE_CNV_LOG names, one line each, so that a test can read back what reached the
// build after it has been unloaded. FAKE_CNV_INIT, FAKE_CNV_QUERY, FAKE_CNV_CONVERT
// and FAKE_CNV_PACK set the answers of Initialize, QueryInfo, the conversions into a
// template file and CnvTq3ToRpk (1 when unset).
//
// A conversion writes a 128-byte header with values the program must stamp over
// (codes 'F' 'K', type word, bytes 12-13, checksum, size, time, database title) and
// the source bytes as the body. CnvTq3ToRpk writes "PKG:" and the template file's
// bytes, so the test sees exactly what was packed.
//
// Built without FAKE_CNV_WITHOUT_BIN and FAKE_CNV_WITHOUT_LYF it has every export
// the program binds; each macro leaves one of them out.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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

int32_t WriteTemplate(const char* name, uint16_t type, const char* source, const char* destination)
{
    Log(std::string(name) + " " + source + " " + destination);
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
    std::ofstream(destination, std::ios::binary | std::ios::trunc) << "PKG:" << ReadAll(source);
    return answer;
}
