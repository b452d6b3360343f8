// The printer-state table. // Expected values are written out by hand from the layouts, never derived from
// the code under test.
#include <gtest/gtest.h>

#include "connections/PrinterState.h"

namespace {

struct StateCase {
    uint8_t errorByte1;
    uint8_t errorByte2;
    int32_t state;
};

// Every row of the table, plus words it does not list: two bits set, an
// unlisted pattern, all bits.
const StateCase kStateCases[] = {
    {0x00, 0x00, 0},      {0x01, 0x00, 0x3001}, {0x02, 0x00, 0x3001}, {0x10, 0x00, 0x3003}, {0x00, 0x01, 0x3010},
    {0x00, 0x04, 0x3005}, {0x00, 0x10, 0x3006}, {0x00, 0x40, 0x3007}, {0x08, 0x00, 0x3008}, {0x00, 0x20, 0x3013},
    {0x04, 0x00, 0x3018}, {0x00, 0x80, 0x5001}, {0x40, 0x00, 0x5003}, {0x80, 0x00, 0x5004}, {0x00, 0x02, 0x5005},
    {0x00, 0x08, 0x5010}, {0x20, 0x00, 3},      {0x03, 0x00, 0},      {0x01, 0x01, 0},      {0xFF, 0xFF, 0},
};

TEST(PrinterStateTest, ErrorWordMapsThroughTheWholeTable)
{
    for (const StateCase& c : kStateCases) {
        StatusBlock block;
        block.bytes[8] = c.errorByte1;
        block.bytes[9] = c.errorByte2;
        // Neighbouring bytes must not leak into the word.
        block.bytes[7] = 0xFF;
        block.bytes[10] = 0xFF;
        EXPECT_EQ(PrinterState::FromStatusBlock(block), c.state)
            << "error bytes " << int(c.errorByte1) << "," << int(c.errorByte2);
    }
}

// What the user reads of a state that is not idle: the code, and the error word(s)
// the table gives it from.
TEST(PrinterStateTest, DescriptionsNameTheCodeAndItsErrorWords)
{
    const struct {
        int32_t state;
        const char* text;
    } cases[] = {
        {0x3013, "printer state 0x3013 (the printer reports error word 0x2000)"},
        {0x3001, "printer state 0x3001 (the printer reports error word 0x0001 or 0x0002)"},
        {3, "printer state 0x3 (the printer reports error word 0x0020)"},
        {7, "printer state 0x7"}, // a queue's own "Printing Status", say
    };
    for (const auto& c : cases) EXPECT_EQ(PrinterState::Describe(c.state), c.text);

    EXPECT_EQ(PrinterState::DescribeHrPrinterStatus(4), "hrPrinterStatus 4 (printing)");
    EXPECT_EQ(PrinterState::DescribeHrPrinterStatus(5), "hrPrinterStatus 5 (warmup)");
    EXPECT_EQ(PrinterState::DescribeHrPrinterStatus(9), "hrPrinterStatus 9");
}

} // namespace
