// The identifiers of the SNMP objects the status object asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "connections/SnmpObjects.h"

namespace {

TEST(SnmpObjectTable, IdentifiersAsDocumented)
{
    const uint32_t e = kMakerEnterpriseNumber;
    // Each private object starts with 1.3.6.1.4.1 and then kMakerEnterpriseNumber, and FeatureList
    // repeats that number later as an inner arc.
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 6, 1, 4, 1, e, 3, 3, 9, 1, 6, 1, 0}), SnmpObjectId(SnmpObject::StatusBlock));
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 6, 1, 4, 1, e, 2, 4, 3, e, 5, 39, 6, 0}),
              SnmpObjectId(SnmpObject::FeatureList));
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 6, 1, 4, 1, e, 2, 4, 3, 99, 3, 1, 6, 1, 2, 5}),
              SnmpObjectId(SnmpObject::FirmwareVersion));
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 25, 3, 5, 1, 1, 1}), SnmpObjectId(SnmpObject::PrinterStatus));
    // The largest 32-bit arc must print as unsigned decimal without wrapping, and the trailing 0
    // arc must still appear.
    const std::vector<uint32_t> big = {1, 4294967295u, 0};
    EXPECT_EQ("1.4294967295.0", FormatObjectId(big.data(), big.size()));
}

} // namespace
