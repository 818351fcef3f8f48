#include "app/offset_dac_wiring.h"

#include <memory>

#include "acquisition/offset_dac.h"
#include "families/kandor/kandor_dacs.h"

namespace {

// The Kandor bring-up fills the table (Kandor::g_pDacs); without a Kandor board there is none.
class cAppOffsetDacNeighbours final : public cOffsetDacNeighbours {
 public:
  cDac* OffsetDac(int32_t channel) override {
    if (Kandor::g_pDacs == nullptr || channel < 0 || channel >= Kandor::kChannels) return nullptr;
    return Kandor::g_pDacs->offset[channel].get();
  }
};

}  // namespace

void InstallOffsetDacContracts() {
  InstallOffsetDacNeighbours(std::make_unique<cAppOffsetDacNeighbours>());
}
