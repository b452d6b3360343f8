/*
 * Holds the SNMP object identifiers the program queries, and hands out a copy of one with the
 * maker's enterprise number filled in, plus a dotted text form of any identifier. Table builds the
 * rows on first use; SnmpObjectId searches them in order and copies the match; FormatObjectId
 * works on any array of parts.
 */
#include "connections/SnmpObjects.h"

namespace {

// Stands for E in the table below.
constexpr uint32_t E = 0xFFFFFFFFu;

struct ObjectRow {
    SnmpObject object;
    std::vector<uint32_t> id;
};

const std::vector<ObjectRow>& Table()
{
    // Built on the first call and kept for the rest of the run; E marks each part that
    // SnmpObjectId replaces with kMakerEnterpriseNumber.
    static const std::vector<ObjectRow> rows = {
        {SnmpObject::StatusBlock, {1, 3, 6, 1, 4, 1, E, 3, 3, 9, 1, 6, 1, 0}},
        {SnmpObject::FileStatusBlock, {1, 3, 6, 1, 4, 1, E, 3, 3, 9, 1, 6, 3, 0}},
        {SnmpObject::TemplateHeaderCount, {1, 3, 6, 1, 4, 1, E, 3, 3, 9, 1, 6, 4, 0}},
        {SnmpObject::NextTemplateHeader, {1, 3, 6, 1, 4, 1, E, 3, 3, 9, 1, 6, 5, 0}},
        {SnmpObject::FirmwareVersion, {1, 3, 6, 1, 4, 1, E, 2, 4, 3, 99, 3, 1, 6, 1, 2, 5}},
        {SnmpObject::MdmDirectMode, {1, 3, 6, 1, 4, 1, E, 3, 3, 9, 1, 2, 20, 1, 0}},
        {SnmpObject::MdmServerName, {1, 3, 6, 1, 4, 1, E, 3, 3, 9, 1, 2, 20, 2, 0}},
        {SnmpObject::MdmServerPort, {1, 3, 6, 1, 4, 1, E, 3, 3, 9, 1, 2, 20, 3, 0}},
        {SnmpObject::SntpServerState, {1, 3, 6, 1, 4, 1, E, 2, 4, 3, E, 5, 29, 7, 0}},
        {SnmpObject::MdmModeFlags, {1, 3, 6, 1, 4, 1, E, 3, 3, 9, 1, 2, 20, 20, 0}},
        {SnmpObject::MdmCommunicationState, {1, 3, 6, 1, 4, 1, E, 3, 3, 9, 1, 2, 20, 21, 0}},
        {SnmpObject::NodeName, {1, 3, 6, 1, 4, 1, E, 2, 4, 3, 1240, 1, 1, 0}},
        {SnmpObject::FeatureList, {1, 3, 6, 1, 4, 1, E, 2, 4, 3, E, 5, 39, 6, 0}},
        {SnmpObject::LoginMode, {1, 3, 6, 1, 4, 1, E, 3, 3, 9, 1, 46, 1, 1, 0}},
        {SnmpObject::TotalPageCount, {1, 3, 6, 1, 2, 1, 43, 10, 2, 1, 4, 1, 1}},
        {SnmpObject::PrinterStatus, {1, 3, 6, 1, 2, 1, 25, 3, 5, 1, 1, 1}},
        {SnmpObject::StorageSize, {1, 3, 6, 1, 2, 1, 25, 2, 3, 1, 5, 1}},
        {SnmpObject::StorageUsed, {1, 3, 6, 1, 2, 1, 25, 2, 3, 1, 6, 1}},
    };
    return rows;
}

} // namespace

std::vector<uint32_t> SnmpObjectId(SnmpObject object)
{
    for (const ObjectRow& row : Table()) {
        if (row.object == object) {
            std::vector<uint32_t> id = row.id;
            for (uint32_t& part : id) {
                // Every part equal to E is replaced, including the second one in rows such as
                // SntpServerState and FeatureList.
                if (part == E) {
                    part = kMakerEnterpriseNumber;
                }
            }
            return id;
        }
    }
    // An object that no row holds gives an empty identifier.
    return {};
}

std::string FormatObjectId(const uint32_t* ids, size_t count)
{
    std::string text;
    if (ids == nullptr) {
        return text;
    }
    // Parts are joined with dots, e.g. {1, 3, 6} gives "1.3.6"; a count of 0 gives empty text.
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += '.';
        }
        text += std::to_string(ids[i]);
    }
    return text;
}
