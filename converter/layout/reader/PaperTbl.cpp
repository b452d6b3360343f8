/*
 * Looks papers up in the process-wide paper table of ConverterState and merges file records into
 * it. Entries are kept as raw 126-byte records, and their fields are read as little-endian words
 * when needed. The id constructor copies the fields of the first matching entry. The layout
 * constructor computes its fields with SecondFamilyPaperFor and sets computed_, which makes
 * CopyRecord write 0xFF bytes. Every path checks the count first, so a count outside 0..99 is
 * reset to 0 before any entry is indexed.
 */
#include "layout/reader/PaperTbl.h"

#include "layout/reader/LyfFile.h"
#include "layout/reader/SecondFamilyPaper.h"
#include "core/ConverterState.h"
#include "profiles/BuildProfile.h"

#include "platform/text/Bytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using Record = std::array<uint8_t, CPaperTbl::kRecordSize>;
using PaperTable = ConverterState::PaperTable;

PaperTable& TheTable() { return ConverterState::Instance().paperTable; }

uint16_t WordAt(const uint8_t* bytes, size_t offset) { return ReadLe16(bytes + offset); }

// The count as the lookup may trust it: a value outside 0..99 is taken as 0.
int32_t CheckedCount(PaperTable& table)
{
    // The reset is written back to the table, not only returned.
    if (table.count < 0 || table.count > CPaperTbl::kMaxEntries) table.count = 0;
    return table.count;
}

} // namespace

CPaperTbl::CPaperTbl(int32_t paperId)
{
    PaperTable& table = TheTable();
    const int32_t count = CheckedCount(table);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = table.entries[static_cast<size_t>(i)].data();
        // WordAt yields 0..65535, so a negative id or one above 65535 never matches.
        if (int32_t{WordAt(entry, kOffPaperId)} != paperId) continue;
        index_ = i;
        topMargin_ = WordAt(entry, kOffTopMargin);
        bottomMargin_ = WordAt(entry, kOffBottomMargin);
        printWidth_ = WordAt(entry, kOffPrintWidth);
        offset_ = WordAt(entry, kOffOffset);
        return;
    }
}

CPaperTbl::CPaperTbl(const CLyfFile& layout) : computed_(true)
{
    const SecondFamilyPaperValues values =
        SecondFamilyPaperFor(layout.GetTemplateInt(u"PaperID"), ActiveProfile().resolution);
    topMargin_ = values.topMargin;
    bottomMargin_ = values.bottomMargin;
    printWidth_ = values.printWidth;
    offset_ = values.offset;
}

void CPaperTbl::CopyRecord(std::span<uint8_t, kRecordSize> buffer) const
{
    if (computed_) {
        std::fill(buffer.begin(), buffer.end(), uint8_t{0xFF});
        return;
    }
    // index_ stays 0 when no entry matched, so the first entry's bytes are copied.
    const Record& entry = TheTable().entries[static_cast<size_t>(index_)];
    std::copy(entry.begin(), entry.end(), buffer.begin());
}

void CPaperTbl::ClearTable() { TheTable().count = 0; }

void CPaperTbl::AddRecords(std::span<const uint8_t> records, size_t count)
{
    PaperTable& table = TheTable();
    CheckedCount(table);
    // Example: 300 bytes with count 5 allows only 300/127 = 2 whole records.
    count = std::min(count, records.size() / kFileRecordSize);
    for (size_t r = 0; r < count; ++r) {
        // The file's leading byte of each record is not part of the paper record.
        const uint8_t* record = records.data() + r * kFileRecordSize + 1;
        const uint16_t key = WordAt(record, kOffPaperId);
        // The slot is the end unless an entry already has this key. Example: with ids 3 and 7
        // held, a record for id 7 replaces slot 1 and the count stays 2, while id 9 goes to slot 2
        // and the count becomes 3.
        int32_t slot = table.count;
        for (int32_t i = 0; i < table.count; ++i) {
            if (WordAt(table.entries[static_cast<size_t>(i)].data(), kOffPaperId) == key) {
                slot = i;
                break;
            }
        }
        // The slot reaches kMaxEntries only for a new key arriving at a full table.
        if (slot < kMaxEntries) {
            std::memcpy(table.entries[static_cast<size_t>(slot)].data(), record, kRecordSize);
            if (slot == table.count) ++table.count;
        }
        // A full table takes nothing more from this file, not even replacements.
        if (table.count >= kMaxEntries) break;
    }
}

int32_t CPaperTbl::GetEntryCount() { return CheckedCount(TheTable()); }
