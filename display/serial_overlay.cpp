#include "display/serial_overlay.h"

#include "core/contract.h"

namespace {
cContract<cSerialOverlayNeighbours> g_neighbours;
}  // namespace

cSerialOverlayNeighbours& SerialOverlayNeighbours() { return g_neighbours.Get(); }
void InstallSerialOverlayNeighbours(std::unique_ptr<cSerialOverlayNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}
