// The paper table of the first printer family and the paper looked up in it.
//
// A paper record is 126 bytes, little-endian, words unaligned: offset across the
// head at 5, printable width at 7, paper id (the key) at 20, top margin at 114,
// bottom margin at 121, all in dots. The other bytes belong to the printer and are
// passed on unchanged.
//
// The table is process state (core/ConverterState.h): at most 99 records and their
// count. It is empty when the library is loaded; each initialisation empties and
// reloads it from the model data files (ModelDataFile.h), and conversions only read
// it. No lock: one conversion at a time per process.
//
// A CPaperTbl is one looked-up paper: the values of the entry found, all 0 when the
// id is not in the table. The record it copies out is the entry it found (the first
// entry when none was), as the table holds it at the time of the copy.
//
// The second family has no table: its CPaperTbl is made from the layout and
// computed from the layout's PaperID (SecondFamilyPaper.h); it never reads the
// table, and its record is 126 bytes of 0xFF.
#pragma once

#include "core/ConverterState.h"

#include <cstddef>
#include <cstdint>
#include <span>

class CLyfFile;

class CPaperTbl {
public:
    static constexpr size_t kRecordSize = ConverterState::PaperTable::kRecordSize; // one paper record
    static constexpr size_t kFileRecordSize = 127; // one byte of the file, then a paper record
    static constexpr int32_t kMaxEntries = ConverterState::PaperTable::kMaxEntries;

    // Field offsets in a paper record.
    enum RecordOffset : size_t {
        kOffOffset = 5,
        kOffPrintWidth = 7,
        kOffPaperId = 20,
        kOffTopMargin = 114,
        kOffBottomMargin = 121,
    };

    // Looks `paperId` up: the first entry whose key, an unsigned 16-bit word, equals
    // it (so an id outside 0..65535 never matches).
    explicit CPaperTbl(int32_t paperId);
    // The second family's entry for the layout's PaperID, at this build's resolution.
    explicit CPaperTbl(const CLyfFile& layout);
    virtual ~CPaperTbl() = default;

    int32_t GetTopMargin() const { return topMargin_; }
    int32_t GetBottomMargin() const { return bottomMargin_; }
    int32_t GetPrintWidth() const { return printWidth_; }
    int32_t GetOffset() const { return offset_; }
    // Index of the entry found; 0 when none was.
    int32_t GetIndex() const { return index_; }

    // The 126 bytes of the entry found (of the first entry when none was: 126 zero
    // bytes while no record was ever loaded in the process).
    void CopyRecord(std::span<uint8_t, kRecordSize> buffer) const;

    // Sets the entry count to 0; the entries' bytes stay.
    static void ClearTable();
    // Merges `count` records of kFileRecordSize bytes each, in order: a record
    // replaces the entry with its key or, while fewer than 99 entries are held,
    // becomes a new one at the end. Merging stops once the table holds 99 entries.
    // Only whole records inside `records` are read, whatever `count` says.
    static void AddRecords(std::span<const uint8_t> records, size_t count);
    static int32_t GetEntryCount();

private:
    int32_t index_ = 0;
    int32_t topMargin_ = 0;
    int32_t bottomMargin_ = 0;
    int32_t printWidth_ = 0;
    int32_t offset_ = 0;
    bool computed_ = false; // the second family's entry: not in the table
};
