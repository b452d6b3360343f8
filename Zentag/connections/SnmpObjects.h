#pragma once
// The SNMP objects the status object reads: most under the maker's private arc
// 1.3.6.1.4.1.E, three from the host-resources MIB, one from the Printer MIB.
#include <cstdint>
#include <string>
#include <vector>

// The maker's private enterprise number E. The printers' own objects live under
// 1.3.6.1.4.1.E and two of them hold E a second time; a build for another maker's
// arc changes this one value.
inline constexpr uint32_t kMakerEnterpriseNumber = 99999;

enum class SnmpObject {
    StatusBlock,           // 32 bytes
    FileStatusBlock,       // 32 bytes
    TemplateHeaderCount,   // 2 bytes, 16-bit little-endian
    NextTemplateHeader,    // 128 bytes
    FirmwareVersion,       // text
    MdmDirectMode,         // 32-bit integer
    MdmServerName,         // text
    MdmServerPort,         // 32-bit integer
    SntpServerState,       // 32-bit integer
    MdmModeFlags,          // 32-bit integer
    MdmCommunicationState, // bytes, the first one used
    NodeName,              // text
    FeatureList,           // items of id, length, big-endian value
    LoginMode,             // 32-bit integer
    TotalPageCount,        // prtMarkerLifeCount.1.1
    PrinterStatus,         // hrPrinterStatus.1
    StorageSize,           // hrStorageSize.1
    StorageUsed,           // hrStorageUsed.1
};

// The object's identifier with E filled in.
std::vector<uint32_t> SnmpObjectId(SnmpObject object);

// Sub-identifiers as unsigned decimal numbers joined by ".".
std::string FormatObjectId(const uint32_t* ids, size_t count);
