/*
 * Holds the one shared slot for the serial settings and code tables; installing an implementation
 * hands its ownership to the slot.
 */
#include "measure/serial_data_neighbours.h"

#include "core/contract.h"

namespace serial_data_neighbours {
cContract<cSerialDataNeighbours> g_neighbours;
}  // namespace serial_data_neighbours

cSerialDataNeighbours& SerialDataNeighbours() { return serial_data_neighbours::g_neighbours.Get(); }
void InstallSerialDataNeighbours(std::unique_ptr<cSerialDataNeighbours> impl) {
  serial_data_neighbours::g_neighbours.Install(std::move(impl));
}
