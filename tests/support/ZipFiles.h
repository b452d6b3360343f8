#pragma once
// Archives for the tests: written with libzip from a list of members, and patched
// by hand where a test needs one that libzip would never write (sizes that lie, a
// flipped data byte). Offsets are those of the zip format: the local header
// (signature 50 4B 03 04) holds the compressed size at 18 and the size at 22, the
// central header (50 4B 01 02) the sizes at 20 and 24, both little-endian.
#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace unziptest {

struct ZipMember {
    std::string name;
    std::string content;
    enum Kind { File, Folder } kind = File;
    uint32_t unixType = 0; // S_IFLNK, S_IFIFO ...: recorded as the member's Unix type
    bool store = false;    // no compression (the data bytes appear as written)
    bool encrypt = false;  // the traditional scheme, password "pw"
};

inline bool WriteZip(const std::string& path, const std::vector<ZipMember>& members)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return false;
    bool ok = true;
    for (const ZipMember& m : members) {
        zip_int64_t index = -1;
        if (m.kind == ZipMember::Folder) {
            index = zip_dir_add(archive, m.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_buffer(archive, m.content.data(), m.content.size(), 0);
            if (source == nullptr) {
                ok = false;
                break;
            }
            index = zip_file_add(archive, m.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) zip_source_free(source);
        }
        if (index < 0) {
            ok = false;
            break;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (m.unixType != 0)
            ok = ok && zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, (m.unixType | 0777u) << 16) == 0;
        if (m.store) ok = ok && zip_set_file_compression(archive, i, ZIP_CM_STORE, 0) == 0;
        if (m.encrypt) ok = ok && zip_file_set_encryption(archive, i, ZIP_EM_TRAD_PKWARE, "pw") == 0;
    }
    if (!ok) {
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void PutLe32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Every offset where `signature` starts.
inline std::vector<size_t> FindAll(const std::string& bytes, const std::string& signature)
{
    std::vector<size_t> found;
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1))
        found.push_back(at);
    return found;
}

// Rewrites the size of every member, in local and central headers alike, so the
// archive is consistent in itself but its sizes say `size`.
inline void PatchStatedSizes(const std::string& path, uint32_t size)
{
    std::string bytes = ReadBytes(path);
    for (size_t at : FindAll(bytes, std::string("PK\x03\x04", 4))) PutLe32(bytes, at + 22, size);
    for (size_t at : FindAll(bytes, std::string("PK\x01\x02", 4))) PutLe32(bytes, at + 24, size);
    WriteBytes(path, bytes);
}

} // namespace unziptest
