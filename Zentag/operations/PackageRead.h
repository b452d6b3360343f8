#pragma once
// What the package and template readers take from a file for the checks before a
// transfer and the verification after it. The caller's initial values stand where
// the file says nothing: the country stays '0' (no country check) unless a restart
// record gives one.
#include <string>
#include <vector>

#include "common/Tq3HeaderInfo.h"

struct PackageRead {
    std::string modelName; // packages only
    std::vector<Tq3HeaderInfo> records;
    int restart = 0;
    int reconnect = 0;
    char series = 0;
    char model = 0;
    char country = '0';
};
