// The front-panel codes of the key layout the Kandor, Velmar and Tolvi panels share: which raw
// codes a panel may send, and the remap of the Kandor key map (the low key rows folded, row 0x10
// moved into the 0x200 block).
#pragma once
#include <cstdint>

// Codes 0-31, 64-255 and 512-527.
bool IsKeyLayoutPanelCode(uint32_t code);
// With the Kandor key map on (the option "nokandorkeys" turns it off) a code with none of the row
// bits 0x2F0 keeps its low two bits, moves bit 3 up by one and gains 0xC when bit 2 is set; a
// code of row 0x10 leaves that row for the 0x200 block; every other code stands.
uint32_t MapKandorKeyCode(uint32_t code, bool kandorKeys);
