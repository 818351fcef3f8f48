/*
 * Shows a comparison's outcome as text on the results panel and passes it on to the remote
 * sessions as a limit event. The two are independent: a missing panel or a null message skips the
 * text, while the event is still reported.
 */
#include "app/level_compare_wiring.h"

#include <memory>

#include "display/text_win.h"
#include "measure/level_compare_neighbours.h"
#include "remote/remote_support.h"

namespace level_compare_wiring {

// The comparison's place on the mask test's results panel: beside its " is < " label.
constexpr const char* kResultsPanel = "Mask Test";
constexpr int32_t kRow = 2, kColumn = 12;

class cAppLevelCompareNeighbours final : public cLevelCompareNeighbours {
 public:
  void ShowOutcome(eLevelCompareOutcome outcome, const char* message) override {
    const bool passed = outcome != eLevelCompareOutcome::kNeutral;
    if (sTextWin* panel = FindTextWin(kResultsPanel); panel && message) {
      // The highlight is set only around this one print, so later text on the panel keeps its
      // normal look.
      if (passed) SetTextWinHighlight(panel, 1);
      PrintTextWinAt(panel, kRow, kColumn, message);
      if (passed) SetTextWinHighlight(panel, 0);
    }
    if (outcome == eLevelCompareOutcome::kBelow) ReportLimitLowEvent();
    if (outcome == eLevelCompareOutcome::kAbove) ReportLimitHighEvent();
  }
};

}  // namespace level_compare_wiring

void InstallLevelCompareWiring() {
  InstallLevelCompareNeighbours(std::make_unique<level_compare_wiring::cAppLevelCompareNeighbours>());
}
