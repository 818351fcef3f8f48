#include "app/velmar_wiring.h"

#include <memory>

#include "families/velmar/velmar_neighbours.h"
#include "families/velmar/velmar_quillon_board.h"
#include "hardware/memctl/quillon_board.h"
#include "remote/remote_support.h"

namespace {

// The instrument has no beeper of its own here: the beep is not sounded.
class cAppVelmarNeighbours final : public Velmar::cVelmarNeighbours {
 public:
  void ReportAcquisitionEvent(int32_t channel) override { ::ReportAcquisitionEvent(channel); }
};

}  // namespace

void InstallVelmarContracts() {
  Velmar::InstallVelmarNeighbours(std::make_unique<cAppVelmarNeighbours>());
  InstallQuillonBoardNeighbours(Velmar::MakeVelmarQuillonBoard());
}
