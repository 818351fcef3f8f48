#include "app/kandor_wiring.h"

#include <memory>

#include "families/kandor/kandor_family.h"
#include "families/kandor/kandor_hw_obj.h"
#include "remote/remote_support.h"

namespace {

// The board's overloads reach the remote sessions as their overload events.
class cAppKandorEventNeighbours final : public Kandor::cKandorEventNeighbours {
 public:
  void ReportOverload(int32_t channel) override { ::ReportAcquisitionEvent(channel); }
};

}  // namespace

void InstallKandorContracts() {
  Kandor::InstallKandorFamily();
  Kandor::InstallKandorEventNeighbours(std::make_unique<cAppKandorEventNeighbours>());
}
