#pragma once
// The inner port of a firmware port: the shared fake port answering with codes of
// its own (4301 for a Write, 4302 for a SendFile, 7 bytes for the first Read, true
// for both properties), so that passing them on shows, and journalling every call
// as "<name>: <call>" into a journal the test keeps.
#include <memory>
#include <string>
#include <vector>

#include "FakePort.h"

using Journal = std::vector<std::string>;

inline std::unique_ptr<testsupport::FakePort> InnerPort(const std::string& name, Journal* journal)
{
    auto port = std::make_unique<testsupport::FakePort>(nullptr, name, true);
    port->journal = journal;
    port->dllLoaded = true;
    port->writeResult = 4301;
    port->failedWritesReportAll = true;
    port->sendFileResult = 4302;
    port->readChunks = {std::vector<uint8_t>(7, 0)};
    return port;
}
