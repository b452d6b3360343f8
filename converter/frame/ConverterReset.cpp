/*
 * Restores the converter's process-wide state to how it is after loading the library: the printer
 * family is learnt again, then each part that keeps state resets its own.
 */
#include "frame/ConverterReset.h"

#include "bitmap/Dib.h"
#include "layout/reader/LayoutState.h"
#include "layout/reader/PaperTbl.h"
#include "text/CnvChar.h"
#include "text/FontInfo.h"
#include "core/ConverterState.h"
#include "profiles/BuildProfile.h"

namespace {

// Tells the character conversions whether the active build profile is of the second family.
void LearnFamily() { CCnvChar::SetSecondFamily(ActiveProfile().IsSecondFamily()); }

// The character conversions learn the family when the library loads.
const bool g_familyLearnt = (LearnFamily(), true);

} // namespace

void ResetConverterState()
{
    LearnFamily();
    ConverterState::Instance().Reset();
    CCnvChar::ResetState();
    FontInfo::Reset();
    CDib::ResetPolarity();
    CPaperTbl::ResetTable();
    CLayoutState::Reset();
}
