// The objects section of a layout body: the order of the kinds, the image
// placeholder word, the separators between objects, the size bounds at which
// objects are left out, and the object count that then describes what was kept.
#include "LayoutBodySupport.h"

#include "layout/CnvLyfTextBuf.h"
#include "layout/LayoutCounts.h"

#include <gtest/gtest.h>

namespace {

using namespace lyfbody;

class CnvLyfTextBufTest : public LayoutTest {
protected:
    struct Result {
        Bytes section;
        LayoutCounts written;
        uint32_t objectCount = 0;
    };

    Result Write(const std::string& counts)
    {
        CLyfFile layout = Open("[Template]\nUnit=203\n" + counts);
        auto file = CreateOutput();
        const CCnvLyfTextBuf section(layout, *file, LayoutCounts::Read(layout), objects);
        Result r;
        r.written = section.Written();
        r.objectCount = file->GetObjectCount();
        const Bytes bytes = Finish(file);
        r.section = Slice(bytes, 128, bytes.size());
        return r;
    }

    FakeObjects objects;
};

TEST_F(CnvLyfTextBufTest, ImagesTextsBarcodes2dBarcodesWithSeparatorsBetween)
{
    struct Case {
        const char* counts;
        Bytes section;
    };
    const Case cases[] = {
        {"ImageNum=2\nTextNum=2\nBarcodeNum=1\n2DBarcodeNum=1\n",
         WordBytes({0xA400, 0xF723, 0xF70F, 0xA400, 0xF723, 0xF70F, 0xA100, 0,      0xB100, 0, 0xF70F, 0xA100, 1,
                    0xB100, 1,      0xF70F, 0xA200, 0,      0xB200, 0,      0xF70F, 0xA300, 0, 0xB300, 0})},
        {"ImageNum=1\n", WordBytes({0xA400, 0xF723})},
        {"TextNum=1\n", WordBytes({0xA100, 0, 0xB100, 0})},
        {"ImageNum=1\n2DBarcodeNum=2\n",
         WordBytes({0xA400, 0xF723, 0xF70F, 0xA300, 0, 0xB300, 0, 0xF70F, 0xA300, 1, 0xB300, 1})},
        {"BarcodeNum=1\nTextNum=0\n", WordBytes({0xA200, 0, 0xB200, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        const Result r = Write(c.counts);
        EXPECT_EQ(c.section, r.section);
        EXPECT_EQ(static_cast<uint32_t>(r.written.Total()), r.objectCount);
    }
    // The texts learn where the section began: right after the header.
    ASSERT_FALSE(objects.sectionStarts.empty());
    for (uint64_t start : objects.sectionStarts) EXPECT_EQ(128u, start);
}

TEST_F(CnvLyfTextBufTest, ObjectsBegunOnlyBelowTheirBoundAndLeftOutWhole)
{
    // Text 1 writes its 8 marker bytes and then `padding` more, so the section holds
    // 8 + padding bytes when text 2 (bound 225970) and then the barcode and the 2D
    // barcode (bound 225998) take their turn.
    struct Case {
        const char* what;
        uint32_t padding;
        LayoutCounts written; // texts, barcodes, 2D barcodes, images
        Bytes tail;           // the section after text 1
    };
    const Case cases[] = {
        {"just below the text bound",
         225961,
         {2, 1, 1, 0},
         WordBytes({0xF70F, 0xA100, 1, 0xB100, 1, 0xF70F, 0xA200, 0, 0xB200, 0, 0xF70F, 0xA300, 0, 0xB300, 0})},
        {"at the text bound: the barcodes still fit",
         225962,
         {1, 1, 1, 0},
         WordBytes({0xF70F, 0xA200, 0, 0xB200, 0, 0xF70F, 0xA300, 0, 0xB300, 0})},
        {"the 2D barcode begun one byte below the section bound",
         225979,
         {1, 1, 1, 0},
         WordBytes({0xF70F, 0xA200, 0, 0xB200, 0, 0xF70F, 0xA300, 0, 0xB300, 0})},
        {"the 2D barcode's turn at the section bound", 225980, {1, 1, 0, 0}, WordBytes({0xF70F, 0xA200, 0, 0xB200, 0})},
        {"at the section bound: nothing more", 225990, {1, 0, 0, 0}, Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        objects.textPadding = {c.padding};
        ConverterState::Instance().objectSkipped = false;
        const Result r = Write("TextNum=2\nBarcodeNum=1\n2DBarcodeNum=1\n");
        EXPECT_EQ(c.written, r.written);
        // An object left out is reported as dropped.
        EXPECT_EQ(c.written.Total() < 4, ConverterState::Instance().objectSkipped);
        EXPECT_EQ(static_cast<uint32_t>(c.written.Total()), r.objectCount);
        const Bytes head = Concat({WordBytes({0xA100, 0, 0xB100, 0}), Bytes(c.padding, 0xEE)});
        ASSERT_EQ(head.size() + c.tail.size(), r.section.size());
        EXPECT_EQ(head, Slice(r.section, 0, head.size()));
        EXPECT_EQ(c.tail, Slice(r.section, head.size(), c.tail.size()));
    }
}

} // namespace
