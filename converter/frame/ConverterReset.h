// The converter's process-wide state as after loading the library: last error and
// object-skipped flag, INI paths (ConverterState), language mode and system code
// page, font list, first-family paper table, image polarity, and the layout's print
// area and image links. Each conversion sets what it uses, so the library never
// calls this; it lets a test start from the state of a fresh load. The printer
// family, a build constant, is learnt when the library loads; this learns it again.
#pragma once

void ResetConverterState();
