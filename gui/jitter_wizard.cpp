/*
 * Holds the jitter wizard's sheet together with the calculations and text helper declared beside
 * it: sharing signals out over screen grids, choosing a time base step, and capitalising words.
 * The sheet creates and owns its pages, reaches them by index, and passes a newly chosen
 * measurement on to those that display it.
 */
#include "gui/jitter_wizard.h"

#include <algorithm>
#include <cctype>

#include "core/step_sequences.h"
#include "gui/dlg_mgr.h"
#include "gui/jitter_wizard_pages.h"
#include "platform/ui/message.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/window.h"
#include "settings/serial_settings.h"

namespace {

// The time base spreads a record over ten divisions.
constexpr double kJwDivisionsPerScreen = 10.0;

}  // namespace

// The grid count comes from the number of signals: one, two, or four grids for three signals and
// more. After the sources are placed, f counts the displays still to place, h is the first free
// grid and l the grid for the next display. Two sources with all three displays make five signals:
// the sources take grids 0 and 1, the histogram 2, the trend 3, and the spectrum's 4 is limited to
// 3.
sJitterGridPlan PlanJitterGrids(int32_t source1, int32_t source2, bool twoSources,
                                const sJitterDisplays& d) {
  const int32_t histogram = d.histogram ? 1 : 0, trend = d.trend ? 1 : 0;
  const int32_t spectrum = d.spectrum ? 1 : 0;
  const int32_t shown = 1 + (twoSources ? 1 : 0) + histogram + trend;
  int32_t f = shown + spectrum;
  sJitterGridPlan plan;
  plan.grids = f >= 3 ? 4 : f == 2 ? 2 : 1;
  auto place = [&plan](int32_t signal, int32_t grid) {
    // Five signals on four grids: the last shares the last grid rather than naming a fifth.
    plan.places.push_back({signal, std::min(grid, plan.grids - 1)});
  };
  int32_t h = 0;
  place(source1, 0);
  if (twoSources) {
    place(source2, 1);
    h = 2;
    f = histogram + trend + spectrum;
  } else {
    h = 1;
    f -= 1;
  }
  int32_t l = h;
  if (d.histogram) {
    place(kJitterHistogramSignal, h);
    f -= 1;
    l = f <= 2 ? h + 1 : h;
  }
  if (d.trend) {
    place(kJitterTrendSignal, l);
    if (f - 1 <= 2) l += 1;
  }
  if (d.spectrum) place(kJitterSpectrumSignal, l);
  return plan;
}

// Gives the time per division, rounded down to a 1-2-5 step so the screen spans no more than the
// points used. If the cap does not apply, 40000 points at 1e9 per second last 40 us, or 4 us per
// division, which becomes 2 us. A rate that is not positive gives 0 and avoids the division.
double JitterTimeRangeScale(double points, double rate) {
  if (!(rate > 0)) return 0;
  const double scale =
      std::min(points, static_cast<double>(kJitterTimeRangeMaxPoints)) / rate / kJwDivisionsPerScreen;
  // The step itself when the scale is one, else the step below.
  const double atOrAbove = SnapTo125(scale, kSnapAtOrAbove);
  return atOrAbove == scale ? scale : SnapTo125(scale, kSnapBelow);
}

// Only white space starts a new word, so "time-interval error" becomes "Time-interval Error".
// Other letters keep their case.
std::string CapitaliseWords(const std::string& text) {
  std::string out = text;
  bool start = true;
  for (char& c : out) {
    // The character functions are undefined for negative values, which a plain char can hold.
    const unsigned char u = static_cast<unsigned char>(c);
    if (start && std::isalpha(u)) c = static_cast<char>(std::toupper(u));
    start = std::isspace(u) != 0;
  }
  return out;
}

CJitterWizardDlg::CJitterWizardDlg()
    : CScopePropSheet(kJitterWizardDialogId, HWND(), "Jitter Setup Wizard") {
  SetWizard(true);
  // The order of these lines fixes the indexes that Page() takes, so the page constants must match
  // it. The sheet receives plain pointers while pages_ keeps ownership.
  pages_.push_back(std::make_unique<CJitterWizard1>(this));
  pages_.push_back(std::make_unique<CJitterWizard2>(this));
  pages_.push_back(std::make_unique<CJitterWizard3>(this));
  pages_.push_back(std::make_unique<CJitterWizard35>(this));
  pages_.push_back(std::make_unique<CJitterWizard4>(this));
  pages_.push_back(std::make_unique<CJitterWizard5>(this));
  pages_.push_back(std::make_unique<CJitterWizard6>(this));
  pages_.push_back(std::make_unique<CJitterWizard7>(this));
  pages_.push_back(std::make_unique<CJitterWizard8>(this));
  pages_.push_back(std::make_unique<CJitterWizard9>(this));
  for (auto& page : pages_) AddPage(page.get());
}

// Defined here, where the page classes are complete, as deleting them through pages_ requires.
CJitterWizardDlg::~CJitterWizardDlg() = default;

CJitterWizardPage* CJitterWizardDlg::Page(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(pages_.size())
             ? pages_[static_cast<size_t>(index)].get()
             : nullptr;
}

// Null when there is no dialog manager, the wizard is not open, or the dialog under its id is of
// another class.
CJitterWizardDlg* CJitterWizardDlg::OpenWizard() {
  if (!g_pDlgMgr || !g_pDlgMgr->IsDialogOpen(kJitterWizardDialogId)) return nullptr;
  return dynamic_cast<CJitterWizardDlg*>(g_pDlgMgr->GetDialog(kJitterWizardDialogId));
}

BOOL CJitterWizardDlg::OnInitDialog() {
  CScopePropSheet::OnInitDialog();
  NarrowWizardButtons(kButtonShift);
  // The first page became current before the sheet had its window: its title comes now.
  if (const CJitterWizardPage* page = Page(ActivePageIndex()))
    ui::SendMessage(Hwnd(), PSM_SETTITLE, 0, reinterpret_cast<LPARAM>(page->Caption().c_str()));
  OnControlChanged(nullptr);
  return TRUE;
}

// Even an empty choice replaces the stored one, but the relevel flag and the page updates follow
// only a real choice.
void CJitterWizardDlg::OnMeasurementChosen(const sJitterChoice& choice) {
  choice_ = choice;
  if (!choice.Chosen()) return;
  relevelPending_ = true;
  if (auto* selection = dynamic_cast<CJitterWizard3*>(Page(kSelection))) selection->ShowChoice();
  if (CJitterWizardPage* parameters = Page(kParameters)) parameters->OnChoiceChanged(nullptr);
}
