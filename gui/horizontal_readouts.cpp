/*
 * Keeps the newest readout values in shared atomics and brings them to text panels on the GUI
 * thread. The setters store the values and ask for a draw when something changed; a draw asked for
 * on another thread posts itself to the view and returns, and the posted run loads the values
 * afresh. That run compares them with what was drawn last and skips a readout for which nothing
 * has moved. The store has to come before the draw request, or the posted run could miss the new
 * value. The bandwidth note takes no part in this and prints on the calling thread.
 */
#include "gui/horizontal_readouts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/number_format.h"
#include "core/units.h"
#include "display/text_win.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "platform/ui/message.h"

namespace {

// The text panels of the readouts.
constexpr const char* kRatePanel = "Sample rate";
constexpr const char* kDepthPanel = "Memory depth";
constexpr const char* kCounterPanel = "Num averages";
constexpr const char* kIndicatorPanel = "Peak Detect";
constexpr const char* kBandwidthPanel = "DSP Normalization";

// The unit numbers of samples and points.
constexpr int32_t kUnitSample = 17;
constexpr int32_t kUnitPoint = 18;
// The numbers after the two units are their exponents: sample to the 1 and second to the -1 reads
// Sa/s, and the swapped pair below gives s/Sa.
constexpr sUnits kRateUnits{kUnitSample, kUnitSecond, 1, -1};
constexpr sUnits kTimeUnits{kUnitSecond, kUnitSample, 1, -1};
constexpr sUnits kDepthUnits{kUnitPoint, kUnitConstant, 1, 0};
constexpr float kRateResolution = 0.5f;
constexpr float kTimeResolution = 1e-15f;
constexpr float kDepthResolution = 1.0f;
constexpr int kEngineeringStyle = 0;
// Digital channels and buses draw their readouts in the digital colour.
constexpr int32_t kFirstDigitalSignal = 4;
constexpr int32_t kLastDigitalSignal = 39;
constexpr int32_t kDigitalColour = 25;
// The last drawn rate and depth start below every value an update can carry.
constexpr float kNeverDrawn = -3.0f;
constexpr float kGiga = 1e-9f;
// Differs from the start count of 0, so the first count drawn is seen as new.
constexpr int32_t kNoCount = -1;
constexpr const char* kDefaultCounterCaption = "# Acq: ";

// Shared with the acquisition thread.
struct sShared {
  std::atomic<int32_t> units{kSampleUnitsRate};
  std::atomic<float> rate{0.0f};
  std::atomic<float> depth{0.0f};
  std::atomic<int32_t> digits{0};
  std::atomic<int32_t> signal{0};
  std::atomic<int32_t> indicator{0};
  // True until the first update, which then draws even if its values equal the start values here.
  std::atomic<bool> readoutsPending{true};
  std::atomic<int32_t> counterOn{0};
  std::atomic<int32_t> count{0};
  std::atomic<bool> counterPending{true};
  std::atomic<int32_t> bandwidthEnabled{1};
};

// What the GUI thread drew last.
struct sDrawn {
  float rate = kNeverDrawn;
  float depth = kNeverDrawn;
  int32_t units = kSampleUnitsRate;
  int32_t digits = 0;
  int32_t signal = 0;
  int32_t count = kNoCount;
};

sShared g_shared;
// Plain fields: apart from the reset at the end, just the draw routines on the GUI thread touch
// them.
sDrawn g_drawn;
std::mutex g_captionLock;
std::string g_caption = kDefaultCounterCaption;

// Stores `value` when it differs; whether it did.
template <typename T>
bool StoreChanged(std::atomic<T>& slot, T value) {
  // The exchange stores the value and fetches the old one in one step, so two threads storing the
  // same new value cannot both see a change. A NaN differs from itself and counts as a change
  // every time.
  return slot.exchange(value) != value;
}

// Off the GUI thread the draw is posted to the view; true when the caller draws itself.
bool DrawsHere(UINT message, WPARAM argument) {
  if (IsGuiThread()) return true;
  if (const HWND view = GetScopeViewWindow()) ui::PostMessage(view, message, argument, 0);
  return false;
}

// Turns away the -1 of a reset, the start value 0, NaN and infinity. The test for a positive value
// also keeps the 1 / rate of the time readout from dividing by zero.
bool Shows(float value, int32_t digits) { return std::isfinite(value) && value > 0 && digits > 0; }

std::string UnitText(const sUnits& units) {
  char text[32];
  FormatUnits(units, text, sizeof(text), false, true);
  return text;
}

// `value` in engineering notation with its units, padded to the panel's width.
std::string ReadoutText(float value, int32_t digits, float resolution, const sUnits& units,
                        const sTextWin* panel) {
  char number[64];
  FormatEngineeringFloat(value, number, sizeof(number), digits, resolution, kEngineeringStyle);
  std::string text = std::string(number) + UnitText(units);
  // The blanks overwrite the tail of a longer text drawn before. A text wider than the panel is
  // not cut here.
  if (static_cast<int32_t>(text.size()) < panel->Columns())
    text.resize(static_cast<size_t>(panel->Columns()), ' ');
  return text;
}

void DrawReadout(sTextWin* panel, const std::string& text, int32_t colour, int32_t restore) {
  ShowTextWin(panel);
  // The colour has to be put back after the print: DrawHorizontalReadouts takes the rate panel's
  // colour as the normal one and would otherwise pick up the digital colour on its next run.
  SetTextWinColor(panel, colour);
  PrintTextWinAt(panel, 0, 0, text.c_str());
  SetTextWinColor(panel, restore);
}

}  // namespace

void DrawHorizontalReadouts() {
  if (!DrawsHere(WM_HORIZONTAL_UPDATE, 0)) return;
  sTextWin* ratePanel = FindTextWin(kRatePanel);
  sTextWin* depthPanel = FindTextWin(kDepthPanel);
  // Leaves before g_drawn is updated, so the next run that finds both panels still draws these
  // values.
  if (!ratePanel || !depthPanel) return;
  const float rate = g_shared.rate.load();
  const float depth = g_shared.depth.load();
  const int32_t units = g_shared.units.load();
  const int32_t digits = g_shared.digits.load();
  const int32_t signal = g_shared.signal.load();
  bool rateUnchanged = false;
  bool depthUnchanged = false;
  // The signal sets the colour and the digits set the precision of both texts, so a change in
  // either redraws both. The units matter to the rate alone.
  if (signal == g_drawn.signal && digits == g_drawn.digits) {
    rateUnchanged = rate == g_drawn.rate && units == g_drawn.units;
    depthUnchanged = depth == g_drawn.depth;
  }
  g_drawn.rate = rate;
  g_drawn.depth = depth;
  g_drawn.units = units;
  g_drawn.digits = digits;
  g_drawn.signal = signal;

  const int32_t normal = ratePanel->colour;
  const bool digital = signal >= kFirstDigitalSignal && signal <= kLastDigitalSignal;
  const int32_t colour = digital ? kDigitalColour : normal;
  // Not compared with an earlier state: a change of the indicator alone leaves both texts
  // unchanged but must still reach this panel.
  if (g_shared.indicator.load())
    ShowTextWin(FindTextWin(kIndicatorPanel));
  else
    SuspendTextWin(FindTextWin(kIndicatorPanel));

  if (!rateUnchanged) {
    if (!Shows(rate, digits)) {
      SuspendTextWin(ratePanel);
    } else if (units == kSampleUnitsTime) {
      // A rate of 2e9 is shown here as 1 / 2e9 = 5e-10 seconds per sample.
      DrawReadout(ratePanel, ReadoutText(1.0f / rate, digits, kTimeResolution, kTimeUnits, ratePanel),
                  colour, normal);
    } else {
      DrawReadout(ratePanel, ReadoutText(rate, digits, kRateResolution, kRateUnits, ratePanel),
                  colour, normal);
    }
  }
  if (!depthUnchanged) {
    if (!Shows(depth, digits))
      SuspendTextWin(depthPanel);
    else
      DrawReadout(depthPanel, ReadoutText(depth, digits, kDepthResolution, kDepthUnits, depthPanel),
                  colour, normal);
  }
}

void SetHorizontalReadouts(float rate, float depth, int32_t digits, int32_t signal,
                           int32_t indicator) {
  // The |= evaluates its right side even when due is already true, so the later fields are stored
  // too; a short-circuiting || would drop them.
  bool due = g_shared.readoutsPending.exchange(false);
  if (rate != kReadoutUnchanged) due |= StoreChanged(g_shared.rate, rate);
  if (depth != kReadoutUnchanged) due |= StoreChanged(g_shared.depth, depth);
  due |= StoreChanged(g_shared.digits, digits);
  due |= StoreChanged(g_shared.signal, signal);
  due |= StoreChanged(g_shared.indicator, indicator);
  if (due) DrawHorizontalReadouts();
}

// The -1 for rate and depth is stored, unlike the -2 of kReadoutUnchanged, and makes the draw
// suspend both panels. Digits, signal and units keep their values.
void ResetHorizontalReadouts() {
  ShowAcquisitionCounter(g_shared.counterOn.load(), 0);
  SetHorizontalReadouts(-1.0f, -1.0f, g_shared.digits.load(), g_shared.signal.load(), 0);
}

void SetSampleUnits(int32_t units) {
  if (StoreChanged(g_shared.units, units)) DrawHorizontalReadouts();
}

int32_t GetSampleUnits() { return g_shared.units.load(); }

void SetAcquisitionCounterCaption(const std::string& caption) {
  std::lock_guard<std::mutex> lock(g_captionLock);
  g_caption = caption;
}

void ShowAcquisitionCounter(int32_t on, int32_t count) {
  bool due = g_shared.counterPending.exchange(false);
  const bool switched = StoreChanged(g_shared.counterOn, on);
  due |= switched;
  // While the counter is off the count passed in is ignored and the stored one stays.
  if (on) due |= StoreChanged(g_shared.count, count);
  if (due) DrawAcquisitionCounter(switched && on ? 1 : 0);
}

void DrawAcquisitionCounter(int32_t redrawCaption) {
  if (!DrawsHere(WM_HORIZONTAL_UPDATE_ARG, static_cast<WPARAM>(redrawCaption))) return;
  sTextWin* panel = FindTextWin(kCounterPanel);
  if (!panel) return;
  if (!g_shared.counterOn.load()) {
    SuspendTextWin(panel);
    return;
  }
  const int32_t count = g_shared.count.load();
  // Switching on passes 1 and so gets past this test even with the count drawn before; the panel
  // was suspended in between and has to be shown again.
  if (count == g_drawn.count && !redrawCaption) return;
  g_drawn.count = count;
  ShowTextWin(panel);
  std::string caption;
  {
    // Held for the copy alone, so a thread setting the caption does not wait for the printing.
    std::lock_guard<std::mutex> lock(g_captionLock);
    caption = g_caption;
  }
  if (redrawCaption) PrintTextWinAt(panel, 0, 0, caption.c_str());
  char digits[16];
  IntToDecimal(count, digits, sizeof(digits));
  std::string text = digits;
  // The digits fill the cell after the caption (five at least), so that a shorter count leaves
  // none of a longer one's behind.
  const size_t cell = static_cast<size_t>(
      std::max<int32_t>(kCounterWidth, panel->Columns() - static_cast<int32_t>(caption.size())));
  // With the default caption of 7 characters a panel of 20 columns gives a cell of 13, and one of
  // 10 columns gives max(5, 3) = 5.
  if (text.size() < cell) text.resize(cell, ' ');
  PrintTextWinAt(panel, 0, static_cast<int32_t>(caption.size()), text.c_str());
}

// Equal bandwidths hide the note; 4e9 against a nominal 6e9 prints "4.0GHz Noise Reduce". While
// the annotation is disabled the panel is left as it is.
void ShowBandwidthAnnotation(float bandwidth, float nominal) {
  if (!g_shared.bandwidthEnabled.load()) return;
  sTextWin* panel = FindTextWin(kBandwidthPanel);
  if (bandwidth == nominal) {
    HideTextWin(panel);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof(text),
                bandwidth < nominal ? "%3.1fGHz Noise Reduce" : "%3.1fGHz Increased BW",
                static_cast<double>(bandwidth * kGiga));
  ShowTextWin(panel);
  PrintTextWinAt(panel, 0, 0, text);
}

void HideBandwidthAnnotation() {
  if (g_shared.bandwidthEnabled.load()) HideTextWin(FindTextWin(kBandwidthPanel));
}

// Sets the flag and draws nothing. Hiding depends on the flag too, so a note on the screen has to
// be hidden before the flag goes to 0.
void EnableBandwidthAnnotation(int32_t flag) { g_shared.bandwidthEnabled = flag; }

// Draws nothing itself. It writes g_drawn without a lock, so no draw may run at the same time. The
// pending flags make the next update of each kind draw again.
void ResetHorizontalReadoutState() {
  g_shared.units = kSampleUnitsRate;
  g_shared.rate = 0.0f;
  g_shared.depth = 0.0f;
  g_shared.digits = 0;
  g_shared.signal = 0;
  g_shared.indicator = 0;
  g_shared.readoutsPending = true;
  g_shared.counterOn = 0;
  g_shared.count = 0;
  g_shared.counterPending = true;
  g_shared.bandwidthEnabled = 1;
  g_drawn = sDrawn{};
  SetAcquisitionCounterCaption(kDefaultCounterCaption);
}
