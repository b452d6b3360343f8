#include "connections/CStatus_unsupported.h"

int32_t CStatus_unsupported::QueryStatus(int32_t*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryTrStatus(uint8_t*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryMediaInfo(MediaInfo*) { return kResultInternalError; }
int32_t CStatus_unsupported::QuerySeriesAndModelCode(char*, char*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryFontList(std::vector<UserFontEntry>*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryTq3Headers(std::vector<Tq3HeaderInfo>*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryDeviceName(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryFirmwareVersion(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryFirmwareVersionFromTq3(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryCountryCode(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryMDMDirectMode(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryMDMServerName(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryMDMServerPort(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QuerySntpServerState(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryMDMModeState(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryMDMCommunicationState(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryTotalPageCount(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryNodeName(std::string*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryFontSupportStatus(uint8_t*) { return kResultInternalError; }
int32_t CStatus_unsupported::QueryMemory(uint32_t*, int) { return kResultInternalError; }
int32_t CStatus_unsupported::ReadBuffer(uint8_t*, uint32_t*) { return kResultInternalError; }
int32_t CStatus_unsupported::ReadFileStatusInfo(uint8_t*, uint64_t) { return kResultInternalError; }
int32_t CStatus_unsupported::ReadFileStatusInfoDefault(uint8_t*) { return kResultInternalError; }

int32_t CStatus_unsupported::QueryClientCertificates(int*, std::vector<std::string>*, std::vector<std::string>*)
{
    return kResultInterfaceNotSupported;
}
int32_t CStatus_unsupported::QueryCaCertificates(int*, std::vector<std::string>*, std::vector<std::string>*)
{
    return kResultInterfaceNotSupported;
}
int32_t CStatus_unsupported::RemoveClientCertificate(std::string) { return kResultInterfaceNotSupported; }
int32_t CStatus_unsupported::RemoveCaCertificate(std::string) { return kResultInterfaceNotSupported; }
int32_t CStatus_unsupported::CertificateSupport() { return kResultInterfaceNotSupported; }
int32_t CStatus_unsupported::QueryClientCertificateStatus(int*) { return kResultInterfaceNotSupported; }
int32_t CStatus_unsupported::QueryCaCertificateStatus(int*) { return kResultInterfaceNotSupported; }
int32_t CStatus_unsupported::QueryHttpSupport(int*) { return kResultInterfaceNotSupported; }
int32_t CStatus_unsupported::QueryHttpLoginMode(int*) { return kResultInterfaceNotSupported; }
