#include "app/measure_wiring.h"

#include <memory>

#include "measure/edge_lists.h"
#include "trigger/busy_notice.h"

namespace {

// One notice at most, made by the long search and dropped when edge finding ends.
std::unique_ptr<sBusyNotice> g_edgeSearchNotice;

void ShowEdgeSearchBusy() {
  if (!g_edgeSearchNotice) g_edgeSearchNotice = std::make_unique<sBusyNotice>();
}
void HideEdgeSearchBusy() { g_edgeSearchNotice.reset(); }

}  // namespace

void InstallMeasureAlgorithmContracts() {
  sEdgeFindingNeighbours n;
  n.showBusy = ShowEdgeSearchBusy;
  n.hideBusy = HideEdgeSearchBusy;
  InstallEdgeFindingNeighbours(n);
}
