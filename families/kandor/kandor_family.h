// Fills the Kandor row of the board-family factory's creation table (models 5-20): the Kandor
// acquisition interface and hardware object. The acquisition status is made by the hardware
// object's bring-up over its registers; the user-interface hooks and the front ends stay the
// factory's least ones until the family has its own.
#pragma once

namespace Kandor {
void InstallKandorFamily();
}  // namespace Kandor
