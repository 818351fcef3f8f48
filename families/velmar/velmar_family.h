// Fills the Velmar row of the board-family factory's creation table (models 21-24): the Velmar
// acquisition interface, hardware object (its registers mapped for the status) and acquisition
// status over its status and control registers, and the front ends over the inputs' hardware.
#pragma once

namespace Velmar {
void InstallVelmarFamily();
}  // namespace Velmar
