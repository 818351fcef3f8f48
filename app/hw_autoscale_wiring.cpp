#include "app/hw_autoscale_wiring.h"

#include <memory>

#include "settings/hw_autoscale.h"
#include "trigger/drivers/vex_krn_trigger.h"
#include "trigger/trig_driver.h"

namespace {

// The secondary trigger chip of the installed driver; none on a board without it.
cKrnSecondaryTrigger* SecondaryChip() {
  auto* driver = dynamic_cast<cVexKrnTrigger*>(g_pTrigDriver);
  return driver ? &driver->GetSecondaryChip() : nullptr;
}

// The chip's two event counters: the first counts the trigger events, the second the 10 ns
// clock; a board without the chip counts nothing and the search keeps its default period.
class cAppHwAutoscaleNeighbours final : public cHwAutoscaleNeighbours {
 public:
  void StartTriggerCounters() override {
    if (cKrnSecondaryTrigger* chip = SecondaryChip()) chip->StartEventCounters();
  }
  bool ReadTriggerCounters(uint64_t* events, uint64_t* time) override {
    cKrnSecondaryTrigger* chip = SecondaryChip();
    if (chip == nullptr) return false;
    double first = 0, second = 0;
    chip->ReadEventCounters(&first, &second);
    if (events) *events = static_cast<uint64_t>(first);
    if (time) *time = static_cast<uint64_t>(second);
    return true;
  }
};

}  // namespace

void InstallHwAutoscaleWiring() {
  InstallHwAutoscaleNeighbours(std::make_unique<cAppHwAutoscaleNeighbours>());
}
