/*
 * Builds the library's settings from the local machine's registry. It starts from the defaults in
 * Settings and replaces each number only with a stored value that reads and lies in its range,
 * while a readable Community string replaces the default as it is.
 */
#include "tvlsnmp/TvlSnmpSettings.h"

#include "platform/registry/Registry.h"

namespace tvlsnmp {

namespace {

constexpr uint32_t kMaxTimeoutMs = 600000;
constexpr uint32_t kMaxRetries = 10;

uint32_t ReadDwordInRange(const platform::RegistryView& view, const char* name, uint32_t low, uint32_t high,
                          uint32_t fallback)
{
    uint32_t value = 0;
    // A value that fails to read or lies outside [low, high] gives the fallback, e.g. a stored
    // Port of 0 or 70000 leaves 161.
    if (!view.ReadDword(kSettingsKey, name, value) || value < low || value > high) {
        return fallback;
    }
    return value;
}

} // namespace

Settings ReadSettings()
{
    Settings settings;
    const platform::RegistryView view(platform::Hive::LocalMachine);
    std::string community;
    if (view.ReadString(kSettingsKey, "Community", community)) {
        settings.community = community;
    }
    // The range 1..65535 keeps the narrowing cast exact.
    settings.port = static_cast<uint16_t>(ReadDwordInRange(view, "Port", 1, 65535, settings.port));
    settings.timeoutMs = ReadDwordInRange(view, "TimeoutMs", 1, kMaxTimeoutMs, settings.timeoutMs);
    settings.retries = ReadDwordInRange(view, "Retries", 0, kMaxRetries, settings.retries);
    return settings;
}

} // namespace tvlsnmp
