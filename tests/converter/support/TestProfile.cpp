/*
 * Keeps the active row of kBuildProfiles in one file-level index that every function here reads or
 * sets.
 */
#include "TestProfile.h"

namespace {
size_t g_index = 0;
}

const BuildProfile& ActiveProfile() { return kBuildProfiles[g_index]; }

// An index past the end of the table falls back to row 0.
void UseTestProfile(size_t index) { g_index = index < kBuildProfiles.size() ? index : 0; }

// Saves the row that was active before switching, so nested scopes restore their rows in reverse
// order.
ScopedTestProfile::ScopedTestProfile(size_t index) : previous_(g_index) { UseTestProfile(index); }

ScopedTestProfile::~ScopedTestProfile() { UseTestProfile(previous_); }
