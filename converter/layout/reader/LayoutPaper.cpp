/*
 * Fills a LayoutPaper from a paper table entry, picked by PaperID in the first family or built
 * from the layout in the second, and derives the start margin from it.
 */
#include "layout/reader/LayoutPaper.h"

#include "layout/reader/LyfFile.h"
#include "profiles/BuildProfile.h"

LayoutPaper LayoutPaper::FromTable(int32_t paperId) { return FromEntry(CPaperTbl(paperId)); }

LayoutPaper LayoutPaper::FromEntry(const CPaperTbl& entry)
{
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
    // The second family's entry is computed from the layout, not looked up.
    if (ActiveProfile().IsSecondFamily()) return FromEntry(CPaperTbl(layout));
    return FromTable(layout.GetPaperId());
}

int32_t LayoutPaper::StartMarginOf(const CLyfFile& layout)
{
    // The paper is worked out afresh on every call, and BottomToTop picks the bottom or top margin
    // through StartMargin.
    return Of(layout).StartMargin(layout.GetTemplateInt(u"BottomToTop"));
}
