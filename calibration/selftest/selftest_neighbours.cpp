/*
 * Keeps the one installed cSelfTestNeighbours in a contract holder and hands it to the self-test
 * code by reference.
 */
#include "calibration/selftest/selftest_neighbours.h"

#include "core/contract.h"

namespace selftest_neighbours {
cContract<cSelfTestNeighbours> g_neighbours;
}  // namespace selftest_neighbours

cSelfTestNeighbours& SelfTestNeighbours() { return selftest_neighbours::g_neighbours.Get(); }
void InstallSelfTestNeighbours(std::unique_ptr<cSelfTestNeighbours> impl) {
  selftest_neighbours::g_neighbours.Install(std::move(impl));
}
