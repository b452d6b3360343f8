#pragma once
// Runs on this machine that walk one printer's template headers take turns: the
// printer keeps one read position for its header list, and each walk rewinds it for
// every other. The turn is a named mutex of the system image, one per printer
// address (as the USB port lock is one per port), held for the run's printer work.
// Queries that do not walk the headers share the printer as they always did.
#include <cstdint>
#include <memory>
#include <string>

#include "cli/Dispatch.h"
#include "cli/CommandArgs.h"
#include "platform/files/NamedMutex.h"

class PrinterTurn {
public:
    // The longest wait for the runs ahead; their own time limits end them sooner.
    static constexpr uint32_t kMaxWaitMs = 10 * 60 * 1000;

    // True for the rows whose work walks the printer's template headers.
    static bool Needed(DispatchRow row);
    // The printer address of a target by address or through a queue on a standard
    // TCP/IP port; empty for any other target.
    static std::string AddressOf(const CommandArgs& args);

    // Waits for the turn at `address`, saying once on standard error that it waits.
    // False when the runs ahead kept it for the whole wait, and when the turn lock
    // cannot be used at all (a FIFO, link or folder in its place, a missing lock
    // folder): a run that went on without its turn could spoil another's, so it
    // fails as when the printer is busy, with the lock's line on standard error.
    bool Take(const std::string& address);

private:
    std::unique_ptr<platform::NamedMutex> mutex_;
};
