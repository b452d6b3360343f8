/*
 * Finds a field name among the column names on the first line of the layout's CSV database,
 * reading that line only on the first lookup that needs it.
 */
#include "layout/LayoutDatabase.h"

#include "csv/CsvFile.h"
#include "layout/reader/LyfFile.h"
#include "core/MakeUniFile.h"

#include <algorithm>

void CLayoutDatabase::Load()
{
    // The flag is set before reading, so a database that cannot be read or is empty is not tried
    // again. Its columns stay empty and every lookup gives kNoField.
    loaded_ = true;
    std::u16string path = layout_.GetDatabaseFile();
    // A name with no backslash or slash is joined to the layout's folder.
    if (path.find_first_of(u"\\/") == std::u16string::npos) path = layout_.GetFileFolder() + path;
    const CMakeUniFile copy(path);
    const CCsvFile csv(copy.IsUnicodeSource(), copy.GetPath());
    if (csv.RawLineCount() == 0) return;
    const int64_t fields = csv.FieldsOfLine(0);
    columns_.reserve(static_cast<size_t>(fields));
    for (int64_t j = 0; j < fields; ++j) columns_.push_back(csv.Field(0, j));
}

uint16_t CLayoutDatabase::FieldIndex(const std::u16string& fieldName)
{
    if (fieldName.empty() || layout_.GetDatabaseFile().empty()) return kNoField;
    if (!loaded_) Load();
    const auto found = std::find(columns_.begin(), columns_.end(), fieldName);
    const auto index = static_cast<size_t>(found - columns_.begin());
    // A column beyond what the word can tell apart from "none" counts as none.
    return found == columns_.end() || index >= kNoField ? kNoField : static_cast<uint16_t>(index);
}
