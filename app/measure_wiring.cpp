#include "app/measure_wiring.h"

#include <memory>

#include "measure/edge_lists.h"
#include "core/busy_notice.h"

namespace {

// One notice at most, made by the long search and dropped when edge finding ends.
class cAppEdgeFindingNeighbours final : public cEdgeFindingNeighbours {
 public:
  void ShowBusy() override {
    if (!notice_) notice_ = std::make_unique<sBusyNotice>();
  }
  void HideBusy() override { notice_.reset(); }

 private:
  std::unique_ptr<sBusyNotice> notice_;
};

}  // namespace

void InstallMeasureAlgorithmContracts() {
  InstallEdgeFindingNeighbours(std::make_unique<cAppEdgeFindingNeighbours>());
}
