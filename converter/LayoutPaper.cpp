/*
 * Builds a layout's paper geometry. Second-family builds use their own paper rules; other builds
 * look up the paper table by the layout's paper id, copying its margins, width, offset and record.
 */
#include "LayoutPaper.h"

#include "LayoutObjects.h"
#include "LyfFile.h"
#include "profiles/BuildProfile.h"

LayoutPaper LayoutPaper::FromTable(int32_t paperId)
{
    const CPaperTbl entry(paperId);
    LayoutPaper paper;
    paper.topMargin = entry.GetTopMargin();
    paper.bottomMargin = entry.GetBottomMargin();
    paper.printWidth = entry.GetPrintWidth();
    paper.offset = entry.GetOffset();
    entry.CopyRecord(paper.record);
    return paper;
}

LayoutPaper LayoutPaper::Of(const CLyfFile& layout)
{
    if (ActiveProfile().IsSecondFamily())
        return SecondFamilyLayoutPaper(layout);
    return FromTable(layout.GetPaperId());
}

int32_t LayoutPaper::StartMarginOf(const CLyfFile& layout)
{
    // The start margin depends on the template's BottomToTop value.
    return Of(layout).StartMargin(layout.GetTemplateInt(u"BottomToTop"));
}
