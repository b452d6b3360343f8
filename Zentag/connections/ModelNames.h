#pragma once
// Display names of the printer models by series and model code.

#include <cstdint>
#include <string>

// -1 with *name replaced by the model's display name; 0 (name unchanged) for a
// missing pointer or a pair no row holds.
int32_t GetDeviceNameFromCode(char series, char model, std::string* name);
