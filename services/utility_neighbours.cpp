#include "services/utility_neighbours.h"

#include "core/contract.h"
#include "services/utility_ops.h"

namespace {

cContract<cUtilityNeighbours> g_utilityNeighbours;

// A bus that refuses every transfer, until the probes' owner gives one.
class cNoProbeBus final : public cProbeBusAccess {};

}  // namespace

cProbeBusAccess& cUtilityNeighbours::ProbeBus() {
  static cNoProbeBus none;
  return none;
}
cUtilityNeighbours& UtilityNeighbours() { return g_utilityNeighbours.Get(); }
void InstallUtilityNeighbours(std::unique_ptr<cUtilityNeighbours> impl) {
  g_utilityNeighbours.Install(std::move(impl));
}
