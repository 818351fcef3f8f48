/*
 * Connects the Kandor family to the layers below it in two separate steps. The first installs the
 * family, its overload events and the offset DAC contracts; the second gives the memory-controller
 * code a board view built on the Kandor board type.
 */
#include "app/kandor_wiring.h"

#include <memory>

#include "app/offset_dac_wiring.h"
#include "app/quillon_board_wiring.h"
#include "families/kandor/kandor_family.h"
#include "families/kandor/kandor_hw_obj.h"
#include "families/kandor/kandor_quillon_board.h"
#include "hardware/memctl/quillon_board.h"
#include "remote/remote_support.h"

namespace {

// The board's overloads reach the remote sessions as their overload events.
class cAppKandorEventNeighbours final : public Kandor::cKandorEventNeighbours {
 public:
  // The channel number itself goes out as the event's argument, unchanged.
  void ReportOverload(int32_t channel) override { ::ReportAcquisitionEvent(channel); }
};

}  // namespace

void InstallKandorContracts() {
  Kandor::InstallKandorFamily();
  Kandor::InstallKandorEventNeighbours(std::make_unique<cAppKandorEventNeighbours>());
  InstallOffsetDacContracts();
}

void InstallKandorBoardContracts() {
  InstallQuillonBoardNeighbours(
      std::make_unique<cAppQuillonBoard<Kandor::cKandorQuillonBoard>>());
}
