#include "connections/ModelNames.h"

#include "common/ResultTable.h"

#include <array>

namespace {

struct ModelNameRow {
    char series;
    char model;
    const char* name;
};

// The models a converter build exists for. Other supported series/model pairs
// have no display name yet and answer "not found".
constexpr std::array<ModelNameRow, 7> kModelNames{{
    {'7', 'E', "Tarvell HX-5170K"},
    {'7', 'F', "Tarvell HX-5190KL"},
    {'6', 'C', "Tarvell WN-614"},
    {'6', 'D', "Tarvell WN-615"},
    {'6', 'E', "Tarvell WN-654"},
    {'6', 'F', "Tarvell WN-655"},
    {'6', 'G', "Tarvell WN-675"},
}};

constexpr size_t kMaxNameLength = 259;

} // namespace

int32_t GetDeviceNameFromCode(char series, char model, std::string* name)
{
    if (name == nullptr) {
        return kResultInternalError;
    }
    for (const ModelNameRow& row : kModelNames) {
        if (row.series == series && row.model == model) {
            *name = std::string(row.name).substr(0, kMaxNameLength);
            return kResultSuccess;
        }
    }
    return kResultInternalError;
}
