/*
 * Draws a signal as an eye by drawing its window again for the unit intervals that clock recovery
 * supplies, one over the other. Draw decides whether to fold, to ask for a joint redraw or to do
 * neither, and afterwards restores the time centre and the change bit. FoldIntervals moves that
 * centre from interval to interval, updates the window and lets a single analog or digital
 * strategy draw what is then visible.
 */
#include "display/mask_folding.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/contract.h"
#include "core/user_messages.h"
#include "display/digital_strategies.h"
#include "display/display_manager.h"
#include "display/signal_display.h"
#include "signals/display_lookup.h"
#include "signals/level_side.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/window_sig.h"

namespace {

cContract<cMaskFoldingNeighbours> g_maskFoldingNeighbours;

constexpr uint32_t kMaskFoldingDigitalValued = 0x20000;
constexpr uint32_t kDataChanged = 0x01;
constexpr uint32_t kFoldRedraw = 0x400;
constexpr int32_t kFoldingMessage = 211;
constexpr double kPercent = 100.0;

}  // namespace

cMaskFoldingNeighbours& MaskFoldingNeighbours() { return g_maskFoldingNeighbours.Get(); }
void InstallMaskFoldingNeighbours(std::unique_ptr<cMaskFoldingNeighbours> impl) {
  g_maskFoldingNeighbours.Install(std::move(impl));
}

bool cMaskFoldingNeighbours::IsSignalOneSidedOfLevel(cScopeSignal* signal, double from, double to,
                                                     double level) {
  // The leading :: selects the free function; without it this method would call itself without
  // end.
  return ::IsSignalOneSidedOfLevel(signal, from, to, level);
}

bool cDispMaskFolding::IsDigitalStyle() const {
  return signal_ != nullptr && signal_->TestSignalFlags(kMaskFoldingDigitalValued, kContextCurrent);
}

void cDispMaskFolding::Draw(int32_t incremental) {
  if (signal_ == nullptr) return;
  cMaskFoldingNeighbours& n = MaskFoldingNeighbours();
  cScopeSignal& s = *signal_;
  const int32_t c = s.GetCurrentContext();
  cWindowSig* ws = s.GetWindowSig(c);
  if (ws == nullptr) return;
  const double centre = s.GetTimeCenter(kContextCurrent);
  const bool dataBitWasSet = (s.GetHorizontalChangeBits(c) & kDataChanged) != 0;
  // The data-changed bit stays on while the window is moved about; its earlier state decides
  // whether it is cleared at the end.
  s.SetHorizontalChangeBits(s.GetHorizontalChangeBits(c) | kDataChanged, c);

  sClockRecoveryView view;
  const bool found = n.FindClockRecovery(id_, &view);
  const bool own = found && n.JitterAnalysisState() == kJitterStateOwnSource && view.signal == id_;
  if (found && !own) {
    // Signal 1 recovered from source 3 folds nothing on an incremental draw or under select-all,
    // but asks for a redraw of both. Signal 3 recovered from source 1 goes on to the folding
    // checks.
    if (id_ < view.signal && (incremental || n.JitterSelection() == kJitterSelectAll)) {
      s.SetVerticalChangeBitsOr(kFoldRedraw, kContextCurrent);
      n.RequestRedraw(id_, view.signal);
    } else if (view.times != nullptr && view.count > 0 && s.GetAcquiredDataCount() != 0 &&
               ws->yStatus != kWindowNothingInside && !ColourSlotGuarded(id_)) {
      FoldIntervals(view);
    }
  }
  // FoldIntervals leaves the centre at the last interval it visited, so the centre goes back
  // before the window is updated.
  s.SetTimeCenter(centre, kContextCurrent);
  ws->Update();
  if (!dataBitWasSet) s.SetHorizontalChangeBits(s.GetHorizontalChangeBits(c) & ~kDataChanged, c);
}

void cDispMaskFolding::FoldIntervals(const sClockRecoveryView& view) {
  cMaskFoldingNeighbours& n = MaskFoldingNeighbours();
  cScopeSignal& s = *signal_;
  cWindowSig* ws = s.GetWindowSig(s.GetCurrentContext());
  cScopeGraphics* g = ScopeGraphics();
  cSignalDisplay* display = s.GetDisplay();
  if (ws == nullptr || g == nullptr || display == nullptr) return;
  const double centre = s.GetTimeCenter(kContextCurrent);
  ShowUserMessage(-kFoldingMessage);
  const std::string title = std::string("Displaying ") + s.GetLabel(kContextCurrent) + " ...";
  n.ProgressOpen(
      "This waveform will take a while to display. You may cancel the operation which will turn "
      "off the real time eye display.",
      title.c_str(), kFoldProgressThreshold);
  const bool digital = IsDigitalStyle();
  std::unique_ptr<cDispNormalDigital> digitalStrategy;
  std::unique_ptr<cDispImplExplAnalog> analogStrategy;
  if (digital)
    digitalStrategy = std::make_unique<cDispNormalDigital>(signal_);
  else
    analogStrategy = std::make_unique<cDispImplExplAnalog>(signal_);
  // The edge selection counts only in the running state; otherwise no interval is filtered by its
  // transitions.
  const int32_t mode = n.JitterAnalysisState() == kJitterStateRunning ? n.JitterEdgeSelection() : kFoldAll;
  const double t0 = s.GetSampleOrigin(kContextCurrent), interval = s.GetSampleInterval(kContextCurrent);
  const int32_t last = s.GetLastIndex(kContextCurrent);
  bool drew = false;
  double previousAccepted = -INFINITY;
  {
    sPrimitivesScope p(g->GetPrimitives(PlaneKindOfSignal(id_), id_, -1));
    // Called once, ahead of the loop. The board's primitives erase in Begin, which is not called
    // here, so the intervals accumulate.
    p->StartSignal();
    for (int32_t k = 0; k < view.count; ++k) {
      const double t = view.times[k];
      if (!(interval > 0.0)) break;
      // With t0 = 0, a sample interval of 1 ns and t = 5 ns the index is 5. The negated test below
      // also rejects a NaN.
      const double index = (t - t0) / interval;
      // Times outside the record, or out of order, fold nothing.
      if (!(index > 0.0 && index < last) || !(t > previousAccepted)) continue;
      previousAccepted = t;
      if (mode == kFoldNoTransition || mode == kFoldTransition) {
        // The interval under test starts at the preceding table entry, even one that was skipped,
        // so entry 0 has no interval to classify. Mode 1 keeps one-sided intervals, mode 2 the
        // others.
        if (k == 0) continue;
        const bool oneSided = n.IsSignalOneSidedOfLevel(signal_, view.times[k - 1], t, view.level);
        if (oneSided != (mode == kFoldNoTransition)) continue;
      }
      // The signal's own centre acts as an offset: t = 5 ns with a centre of 1 ns puts the window
      // at 6 ns.
      s.SetTimeCenter(t + centre, kContextCurrent);
      ws->Update();
      const double work = static_cast<double>(view.count) * ws->ShownPointCount();
      // 20,000 intervals of 800 shown points make 16,000,000, above the threshold. A cancel keeps
      // what is already drawn and still reaches ProgressClose.
      if (n.ProgressUpdate(id_, work, static_cast<double>(k) / view.count * kPercent)) break;
      const int32_t xs = ws->X().status;
      if (digital) {
        if (xs == kWindowNothingInside)
          digitalStrategy->DrawBetweenSamples(*p.operator->());
        else if (xs == kWindowValid)
          digitalStrategy->DrawSamples(*p.operator->());
        else
          continue;
      } else {
        analogStrategy->RefreshRect();
        const bool vectors = display->VectorsOn();
        auto* wd = dynamic_cast<cWaveformSignalDisplay*>(display);
        auto* it = wd ? dynamic_cast<cAnalogDisplayIterator*>(wd->GetPrimaryIterator()) : nullptr;
        if (xs == kWindowValid && it != nullptr) {
          it->Seek(false);
          if (vectors)
            analogStrategy->DrawVectors(*p.operator->());
          else
            analogStrategy->DrawDots(*p.operator->());
        } else if (xs == kWindowNothingInside && vectors) {
          // With no sample inside the window only a connecting line can show, so without vectors
          // the interval is skipped and does not count as drawn.
          analogStrategy->DrawBetweenSamples(*p.operator->());
        } else {
          continue;
        }
      }
      drew = true;
    }
  }
  n.ProgressClose();
  if (drew) DrawnSignals().Add(id_);
}
