#pragma once
// The certificate upload block: one or two records, each ESC i X 9 1, the payload
// size plus 2 (16-bit little-endian), 0, a part byte and the payload. A client
// certificate travels as a password record ('0') followed by the PKCS#12 file ('1');
// a CA certificate as one record holding the PEM file ('d').
//
// The 16-bit size field holds at most 65535, so a payload may not pass 65533 bytes:
// a longer certificate file is refused as a file the program cannot take (109), a
// longer password as an unusable argument (101), before anything is built. The block
// that carries a password is never logged or dumped by these functions, and the
// buffers they fill on their own are cleared before they are freed; a caller whose
// block carries a password makes it a secret buffer (CDataBuffer::Secret).
#include <cstdint>
#include <string>

#include "common/ResultTable.h"
#include "operations/DataBuffer.h"

namespace CertificateRecord {
inline constexpr uint8_t kPasswordPart = 0x30; // '0'
inline constexpr uint8_t kClientPart = 0x31;   // '1'
inline constexpr uint8_t kCaPart = 0x64;       // 'd'
inline constexpr uint32_t kHeaderSize = 9;
inline constexpr uint32_t kMaxPayload = 65533;
} // namespace CertificateRecord

// Appends one record of `part` with `size` payload bytes (none for 0). False for a
// null buffer, a missing payload, a payload over kMaxPayload or a failed append.
bool AppendCertificateRecord(uint8_t part, const uint8_t* payload, uint32_t size, CDataBuffer* out);

// Builds the password record and the client-certificate record in a buffer of its
// own and appends both to *out. False for a null buffer, a password or data too long
// for a record, or no memory.
bool AppendClientCertificateRecords(const std::string& password, CDataBuffer* out, const uint8_t* data, uint32_t size);

// Reads the whole certificate file and appends its upload block to *out: the client
// records (with `password`) when `client`, else the CA record. -1, or 108 (missing),
// 109 (does not open, is empty, cannot be read or is too long), 0 (no memory), 101
// (null out, password too long).
ResultCode GetCertificateFileData(const std::string& path, CDataBuffer* out, const std::string& password, bool client);
