#pragma once
// What reached the printer, in order, as the fakes note it: "port.Write",
// "status.QueryTrStatus", "vireon.Send", ... One Wire shared by the fakes of a test
// shows the order across channels.
#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

struct Wire {
    std::vector<std::string> events;

    void Add(const std::string& e) { events.push_back(e); }
    bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
    // True when any event starts with `prefix` ("port." for the port).
    bool Any(const std::string& prefix) const
    {
        return std::any_of(events.begin(), events.end(),
                           [&](const std::string& x) { return x.compare(0, prefix.size(), prefix) == 0; });
    }
};

} // namespace testsupport
