// The "Jitter Setup Wizard" (819): a wizard-mode sheet that sets up one jitter measurement page by
// page (acquisition preparations, the measurement and its sources, thresholds, the measurement
// histogram, trend, trend smoothing and jitter spectrum) and on Finish arranges the grids and
// presses Run. Opening keeps the setup of the moment; Cancel puts it back. While it is open a
// measurement chosen from the menus is handed to it instead of being added.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/scope_prop_sheet.h"

constexpr int32_t kJitterWizardDialogId = 819;

// The measurement the menus handed to the wizard: its selection layout (kind), the edge flags
// (bit 0 source 1, bit 1 source 2) and the number of its sources.
struct sJitterChoice {
  int32_t kind = 0;
  int32_t edges = 0;
  int32_t sources = 0;
  bool Chosen() const { return kind != 0 || edges != 0 || sources != 0; }
};

// Where Finish puts the signals: the number of grids and each signal's grid, in writing order.
struct sJitterGridPlan {
  struct sPlace {
    int32_t signal;
    int32_t grid;
  };
  int32_t grids = 1;
  std::vector<sPlace> places;
};
// The signals the plan places beside the measurement's sources.
struct sJitterDisplays {
  bool histogram = false, trend = false, spectrum = false;
};
// The grid plan for a measurement on `source1` (and `source2` when it takes two) with the chosen
// displays. A signal never lands beyond the last grid of the plan.
sJitterGridPlan PlanJitterGrids(int32_t source1, int32_t source2, bool twoSources,
                                const sJitterDisplays& displays);

// The time-base scale that shows `points` samples at `rate` over the ten divisions, taken down to
// the 1-2-5 step at or below it; 0 for a rate that is not positive.
double JitterTimeRangeScale(double points, double rate);
// The most points the time-range option spreads over the screen.
constexpr int32_t kJitterTimeRangeMaxPoints = 1048576;

// "rise time" -> "Rise Time": each word's first letter in capitals.
std::string CapitaliseWords(const std::string& text);

class CJitterWizardPage;

class CJitterWizardDlg : public CScopePropSheet {
 public:
  static constexpr int32_t kPageCount = 10;
  // The pages by index.
  static constexpr int32_t kOverview = 0, kGeneral = 1, kSelection = 2, kParameters = 3,
                           kThresholds = 4, kHistogram = 5, kTrend = 6, kSmoothing = 7,
                           kSpectrum = 8, kComplete = 9;
  // Cancel moves left by its own width and this much; the other buttons follow, the sheet narrows.
  static constexpr int32_t kButtonShift = 16;

  CJitterWizardDlg();
  ~CJitterWizardDlg() override;

  BOOL OnInitDialog() override;

  // A measurement chosen through the menus while the wizard is open.
  void OnMeasurementChosen(const sJitterChoice& choice);
  const sJitterChoice& Choice() const { return choice_; }
  bool RelevelPending() const { return relevelPending_; }
  void SetRelevelPending(bool pending) { relevelPending_ = pending; }

  CJitterWizardPage* Page(int32_t index) const;
  // The open wizard, or null.
  static CJitterWizardDlg* OpenWizard();

 private:
  std::vector<std::unique_ptr<CJitterWizardPage>> pages_;
  sJitterChoice choice_;
  bool relevelPending_ = false;
};
