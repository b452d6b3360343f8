// The converter's process-wide state: one conversion at a time per process, no
// locks. Each library build has its own copy (nothing is exported), so two builds
// loaded in one process never see each other's state.
//
// The other rooms keep their own parts (character codes, font list, paper table,
// layout state); ResetConverterState (frame/ConverterReset.h) puts them all back.
#pragma once

#include <cstdint>

class ConverterState {
public:
    static ConverterState& Instance();

    int32_t GetLastError() const { return lastError_; }
    void SetLastError(int32_t error) { lastError_ = error; }

    // Set when a barcode converter drops an object; the layout export reads it.
    bool GetObjectSkipped() const { return objectSkipped_; }
    void SetObjectSkipped(bool skipped) { objectSkipped_ = skipped; }

    // This object's part as after loading the library, with the INI paths and the
    // profile cache.
    void Reset();

private:
    ConverterState() = default;

    int32_t lastError_ = 0;
    bool objectSkipped_ = false;
};

// Shorthands for the converters.
inline void SetConverterLastError(int32_t error) { ConverterState::Instance().SetLastError(error); }
inline int32_t ConverterLastError() { return ConverterState::Instance().GetLastError(); }
