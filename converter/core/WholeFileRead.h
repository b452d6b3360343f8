#pragma once
// One converter file read whole into memory: opened, its length checked against
// the reader's limit, memory taken for it and its bytes read from start to end.
// Each reader keeps its own memory (`allocate`) and its own messages.
#include <cstdint>
#include <functional>
#include <string>

struct WholeFileRead {
    enum class Status {
        Read,       // all `length` bytes
        Short,      // the file ended before `length` bytes (it shrank): `got` were read
        Unopenable, // it cannot be opened for reading
        TooLarge,   // longer than the limit: nothing was read
        NoMemory,   // `allocate` gave none
        Unreadable, // a read failed
    };
    Status status = Status::Unopenable;
    uint64_t length = 0; // the length the file had when it was opened
    uint64_t got = 0;    // the bytes read
    bool grew = false;   // asked for: more bytes followed the length (the file grew)
};

// Reads the file at `path`. `allocate(length)` gives the memory for a file of
// `length` bytes (never asked for an empty file), or null; it may throw, and what it
// throws goes to the caller. With `seeGrowth`, a file read to its length is read
// once more to see whether it grew meanwhile (a failure of that read is Unreadable).
WholeFileRead ReadWholeConverterFile(const std::u16string& path, uint64_t maxLength,
                                     const std::function<uint8_t*(uint64_t length)>& allocate, bool seeGrowth = false);
