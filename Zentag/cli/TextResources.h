#pragma once
// The text resources compiled into the program: UTF-16LE texts looked up by id.
// The open-source notice is generated at build time from the licence file of the
// JSON library as the system ships it.
#include <cstddef>
#include <cstdint>

struct TextResource {
    unsigned id;
    const uint8_t* bytes;
    size_t size;
};

// Defined in the generated notice source.
extern const uint8_t kOpenSourceNoticeBytes[];
extern const size_t kOpenSourceNoticeSize;
