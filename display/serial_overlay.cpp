/*
 * Keeps the installed serial overlay in one file-wide holder: installing moves ownership in, and
 * callers draw through the reference.
 */
#include "display/serial_overlay.h"

#include "core/contract.h"

namespace {
cContract<cSerialOverlayNeighbours> g_serialOverlayNeighbours;
}  // namespace

cSerialOverlayNeighbours& SerialOverlayNeighbours() { return g_serialOverlayNeighbours.Get(); }
void InstallSerialOverlayNeighbours(std::unique_ptr<cSerialOverlayNeighbours> impl) {
  g_serialOverlayNeighbours.Install(std::move(impl));
}
