/*
 * Answers the database measurements from the live state at each call: it flattens the database
 * definition's sources into one signal set, counts the analog channels in it, and reads the board
 * temperature.
 */
#include "app/database_analysis_wiring.h"

#include <memory>

#include "acquisition/acq_if.h"
#include "core/signal_categories.h"
#include "core/signal_set.h"
#include "math/derived_defs.h"
#include "math/function_definitions.h"
#include "measure/db_neighbours.h"
#include "settings/display_settings.h"

namespace {

class cAppDatabaseAnalysisNeighbours final : public cDatabaseAnalysisNeighbours {
 public:
  // The analog channels among the database definition's sources, a function standing for the
  // channels it is computed from.
  int32_t DatabaseChannels(int32_t* channel) override {
    *channel = -1;
    const sDerivedDef* d = FindDerived(kDatabaseDefinition);
    if (d == nullptr) return 0;
    // A set counts a shared channel once: channel 1 beside a function of channels 1 and 2 gives 2,
    // not 3.
    sSignalSet leaves(kSignalCount);
    for (int32_t k = 0; k < d->sourceCount; ++k) {
      const int32_t source = d->sources[k];
      if (SignalCategoryOfId(source) == kCategoryFunction)
        CollectLeafSources(source, &leaves);
      else if (source >= 0 && source < kSignalCount)
        leaves.Add(source);
    }
    int32_t count = 0;
    sSignalSetIter it(leaves);
    for (int32_t id = 0; it.Next(id);) {
      if (SignalCategoryOfId(id) != kCategoryAnalog) continue;
      // Only the first analog id found is handed out, so with a count above 1 it names just one of
      // the channels.
      if (count++ == 0) *channel = id;
    }
    return count;
  }
  float BoardTemperature() override {
    // Without the hardware object the answer is 0, with no error.
    return g_pHwObj != nullptr ? static_cast<float>(g_pHwObj->ReadTemperature()) : 0.0f;
  }
};

}  // namespace

void InstallDatabaseAnalysisContracts() {
  InstallDatabaseAnalysisNeighbours(std::make_unique<cAppDatabaseAnalysisNeighbours>());
}
