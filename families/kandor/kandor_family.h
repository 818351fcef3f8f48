// Fills the Kandor row of the board-family factory's creation table (models 5-20): the Kandor
// acquisition interface, hardware object and front ends (a channel's, and the external-trigger
// input of two-channel models). The acquisition status is made by the hardware object's bring-up
// over its registers; the user-interface hooks stay the factory's least ones until the family
// has its own.
#pragma once

namespace Kandor {
void InstallKandorFamily();
}  // namespace Kandor
