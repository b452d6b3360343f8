#include "layout/reader/LayoutState.h"

#include <array>

namespace {

struct State {
    LyfRect printArea;
    std::array<uint32_t, CLayoutState::kMaxImageLinks> links{};
    size_t linkCount = 0;
};

State& TheState()
{
    static State state;
    return state;
}

} // namespace

const LyfRect& CLayoutState::PrintArea() { return TheState().printArea; }

void CLayoutState::SetPrintArea(const LyfRect& area) { TheState().printArea = area; }

std::span<const uint32_t> CLayoutState::ImageLinks()
{
    const State& s = TheState();
    return std::span<const uint32_t>(s.links.data(), s.linkCount);
}

void CLayoutState::ClearImageLinks()
{
    State& s = TheState();
    s.links.fill(0);
    s.linkCount = 0;
}

void CLayoutState::AddImageLink(uint32_t filePosition)
{
    State& s = TheState();
    if (s.linkCount < s.links.size()) s.links[s.linkCount++] = filePosition;
}

void CLayoutState::Reset()
{
    SetPrintArea(LyfRect{});
    ClearImageLinks();
}
