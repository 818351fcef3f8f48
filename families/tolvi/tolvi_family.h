// Fills the Tolvi row of the board-family factory's creation table (model 25): the Tolvi
// acquisition interface, hardware object (its registers mapped for the status) and acquisition
// status over its status and control registers; the factory's HS front ends stand in for the
// Tolvi front ends.
#pragma once

namespace Tolvi {
void InstallTolviFamily();
}  // namespace Tolvi
