/*
 * Hands out the installed marker-object implementation, or a default object while none is
 * installed or after null was installed.
 */
#include "measure/marker_neighbours.h"

namespace {

std::unique_ptr<cMarkerObjectNeighbours>& Slot() {
  static std::unique_ptr<cMarkerObjectNeighbours> impl;
  return impl;
}

}  // namespace

cMarkerObjectNeighbours& MarkerObjectNeighbours() {
  static cMarkerObjectNeighbours defaults;
  return Slot() ? *Slot() : defaults;
}

void InstallMarkerObjectNeighbours(std::unique_ptr<cMarkerObjectNeighbours> impl) {
  Slot() = std::move(impl);
}
