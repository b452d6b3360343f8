// CLayoutDatabase: the column names of a layout's CSV database (DatabaseFile of the
// Template section), for the field indexes of the format section. The database is
// resolved against the layout's folder when its name holds no folder, read through
// its UTF-16 copy with the CSV reader (CsvFile.h, which sets last error 1 when it
// cannot be read), and only once per format section, on the first object that
// names a field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLyfFile;

class CLayoutDatabase {
public:
    static constexpr uint16_t kNoField = 0xFFFF;

    explicit CLayoutDatabase(const CLyfFile& layout) : layout_(layout) {}
    virtual ~CLayoutDatabase() = default;
    CLayoutDatabase(const CLayoutDatabase&) = delete;
    CLayoutDatabase& operator=(const CLayoutDatabase&) = delete;

    // The 0-based position of the first column of the database's first line whose
    // name equals `fieldName` exactly; kNoField without a database, for an empty
    // name, a database that cannot be read, or no such column.
    uint16_t FieldIndex(const std::u16string& fieldName);

private:
    void Load();

    const CLyfFile& layout_;
    bool loaded_ = false;
    std::vector<std::u16string> columns_;
};
