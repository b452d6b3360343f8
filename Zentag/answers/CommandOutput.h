#pragma once
// The answer texts that the run prints for the information queries.
#include <cstdint>
#include <string>

// "<label><KB, grouped and 7 wide>KB", the byte count divided by 1024 (rounded down).
std::string FormatStorageText(const char* label, uint32_t bytes);

// "Succeeded. (Set USB Timeout: <ms>)" and "Succeeded. (Set Mib Try Count to <n>)",
// each with its line end: the answers of the two settings.
std::string FormatUsbTimeoutStored(int ms);
std::string FormatTryCountStored(int count);

// "Read length: <count>\nRead Content: 0x1b, 0x0, ..." of the first count bytes.
std::string FormatReadBufferText(const uint8_t* bytes, uint32_t count);
