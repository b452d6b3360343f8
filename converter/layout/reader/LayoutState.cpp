/*
 * Reads and writes the print area and image link table held in the layout part of ConverterState's
 * single instance, with every accessor going through TheState.
 */
#include "layout/reader/LayoutState.h"

#include "core/ConverterState.h"

namespace {

ConverterState::Layout& TheState() { return ConverterState::Instance().layout; }

} // namespace

const LyfRect& CLayoutState::PrintArea() { return TheState().printArea; }

void CLayoutState::SetPrintArea(const LyfRect& area) { TheState().printArea = area; }

std::span<const uint32_t> CLayoutState::ImageLinks()
{
    const ConverterState::Layout& s = TheState();
    // The span covers only the links noted so far, so it is empty after ClearImageLinks.
    return std::span<const uint32_t>(s.imageLinks.data(), s.imageLinkCount);
}

void CLayoutState::ClearImageLinks()
{
    ConverterState::Layout& s = TheState();
    s.imageLinks.fill(0);
    s.imageLinkCount = 0;
}

void CLayoutState::AddImageLink(uint32_t filePosition)
{
    ConverterState::Layout& s = TheState();
    // The count stops at the array's size, so later links are dropped and the span never reaches
    // past the array.
    if (s.imageLinkCount < s.imageLinks.size()) s.imageLinks[s.imageLinkCount++] = filePosition;
}
