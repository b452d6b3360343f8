// Test programs of the frame, the writers and the profiles bind the profile here
// instead of through a library's per-model part, so one test program can look at
// every row of the table.
#pragma once

#include "profiles/BuildProfileTable.h"

#include <cstddef>

// Makes row `index` of kBuildProfiles the active profile (row 0, QTRN4537, at start).
void UseTestProfile(size_t index);

// Switches to a row for the life of a scope.
class ScopedTestProfile {
public:
    explicit ScopedTestProfile(size_t index);
    ~ScopedTestProfile();
    ScopedTestProfile(const ScopedTestProfile&) = delete;
    ScopedTestProfile& operator=(const ScopedTestProfile&) = delete;

private:
    size_t previous_;
};
