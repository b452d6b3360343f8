// Which runs count as elevated: root raised from a user account, not a root login.
#include "platform/process/Elevation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using platform::Elevation;

namespace {

TEST(Elevation, RootRaisedFromAUserOnly)
{
    struct {
        uid_t euid;
        std::map<std::string, std::string> env;
        bool elevated;
    } cases[] = {
        {0, {}, false},
        {0, {{"SUDO_UID", "1000"}}, true},
        {0, {{"PKEXEC_UID", "1000"}}, true},
        {0, {{"DOAS_USER", "alice"}}, true},
        {0, {{"SUDO_UID", ""}}, false},
        {0, {{"SUDO_USER", "alice"}}, false},
        {1000, {{"SUDO_UID", "1000"}}, false},
        {1000, {{"SUDO_UID", "1000"}, {"PKEXEC_UID", "1000"}, {"DOAS_USER", "a"}}, false},
    };
    for (const auto& c : cases) {
        // This lookup takes the place of the environment and returns null for any name the case
        // does not set.
        auto getEnv = [&c](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        std::string label = "euid " + std::to_string(c.euid);
        for (const auto& [k, v] : c.env) label += " " + k + "=" + v;
        // Elevated takes euid 0 plus a non-empty SUDO_UID, PKEXEC_UID or DOAS_USER. SUDO_USER
        // alone or an empty SUDO_UID is not enough, and with euid 1000 no combination of variables
        // counts.
        EXPECT_EQ(Elevation::IsElevated(c.euid, getEnv), c.elevated) << label;
    }
}

} // namespace
