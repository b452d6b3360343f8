#pragma once
// Ownership of a cJSON tree: std::unique_ptr<cJSON, CJsonDeleter> owns what
// cJSON's parse and create functions hand out.
#include <memory>

#include <cjson/cJSON.h>

struct CJsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using CJsonPtr = std::unique_ptr<cJSON, CJsonDeleter>;
