/*
 * Paints a digital channel or bus across its grid, taking the points from the iterator of the
 * signal's waveform display. Draw decides whether anything can be shown, refreshes rect_, opens
 * one primitives pass and calls DrawBetweenSamples for a window with nothing inside, or the
 * strategy's DrawSamples for a valid one. DrawSamples sets the rows and hands the iterator to a
 * walk template; a walk that needs the left edge gets it read before Seek. Bus strategies also
 * depend on mask_, which their Draw sets before either path formats a value.
 */
#include "display/digital_strategies.h"

#include <cmath>

#include "display/screen_coords.h"
#include "display/serial_overlay.h"
#include "display/signal_display.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"
#include "signals/window_sig.h"

namespace {

constexpr uint32_t kDigitalValued = 0x20000;
constexpr int16_t kDigitalValuedLow = -10;
constexpr int16_t kDigitalValuedHigh = 10;

// Null for a missing signal and for a display of another type alike, so callers need a single
// test.
cWaveformSignalDisplay* DisplayOf(cScopeSignal* s) {
  return s ? dynamic_cast<cWaveformSignalDisplay*>(s->GetDisplay()) : nullptr;
}

const cWindowSig* WindowOf(cScopeSignal* s) {
  return s ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
}

// The primitives of the signal's plane, started; End when the scope leaves.
struct sDigitalPass {
  sPrimitivesScope scope;
  cBaseDrawPrimitives& p;
  explicit sDigitalPass(cBaseDrawPrimitives& primitives) : scope(primitives), p(primitives) {
    p.StartSignal();
  }
};

}  // namespace

// Draw takes rect_ again each time, so a later layout change is followed. With a null signal rect_
// stays unset, and Draw returns before using it.
cDispDigital::cDispDigital(cScopeSignal* signal) : cDisplayStrategy(signal) {
  if (signal) rect_ = GetSignalGridRect(id_, signal->GetCurrentContext());
}

cDigitalDisplayIterator* cDispDigital::Iterator() const {
  cWaveformSignalDisplay* d = DisplayOf(signal_);
  return d ? dynamic_cast<cDigitalDisplayIterator*>(d->GetIterator()) : nullptr;
}

// Needs a non-null signal_, which Draw has tested. A valued record without a waveform display
// falls through to the window's rows; without a window state, d keeps the rows it was constructed
// with.
void cDispDigital::SetRows(cDigitalDrawing& d) const {
  const int32_t c = signal_->GetCurrentContext();
  if (signal_->TestSignalFlags(kDigitalValued, kContextCurrent)) {
    cWaveformSignalDisplay* display = DisplayOf(signal_);
    if (display != nullptr) {
      d.SetRows(display->ValueToY(kDigitalValuedLow, c), display->ValueToY(kDigitalValuedHigh, c));
      return;
    }
  }
  const cWindowSig* ws = WindowOf(signal_);
  if (ws == nullptr) return;
  d.SetRows(static_cast<int32_t>(ws->rowOfFirstCode), static_cast<int32_t>(ws->rowOfLastCode));
}

double cDispDigital::PixelsPerSample() const {
  const cWindowSig* ws = WindowOf(signal_);
  return ws ? ws->X().attribute.pixelsPerSample : 0.0;
}

void cDispDigital::Draw(int32_t) {
  if (signal_ == nullptr || signal_->GetAcquiredDataCount() == 0) return;
  const int32_t context = signal_->GetCurrentContext();
  const cWindowSig* ws = WindowOf(signal_);
  cScopeGraphics* g = ScopeGraphics();
  if (ws == nullptr || g == nullptr) return;
  const int32_t xs = ws->X().status;
  // Under other statuses nothing is drawn and the signal is not listed in DrawnSignals.
  if (xs != kWindowValid && xs != kWindowNothingInside) return;
  rect_ = GetSignalGridRect(id_, context);
  {
    // The inner block closes this pass before the signal is listed as drawn and before the serial
    // decode starts drawing.
    sDigitalPass pass(g->GetPrimitives(PlaneKindOfSignal(id_), id_, -1));
    if (xs == kWindowNothingInside)
      DrawBetweenSamples(pass.p);
    else
      DrawSamples(pass.p);
  }
  DrawnSignals().Add(id_);
  if (DisplayFlags(id_, context) & kProtocolDecodeFlag) SerialOverlayNeighbours().DrawSerialDecode(id_);
}

void cDispDigital::DrawBetweenSamples(cBaseDrawPrimitives& p) {
  cDigitalDisplayIterator* it = Iterator();
  if (it == nullptr) return;
  const sDigitalPoint* l = it->LeftEdge();
  if (l == nullptr) return;
  // Copied, because fetching the right edge may reuse the buffer that l points into.
  const sDigitalPoint left = *l;
  // The right edge serves only as a test: a level is drawn across the window only when a sample
  // exists on both sides of it.
  if (it->RightEdge() == nullptr) return;
  cDigitalVertDrawing d(p);
  SetRows(d);
  if (left.glitch)
    d.Block(rect_.left, rect_.right);
  else
    d.Run(left.value != 0, rect_.left, rect_.right);
}

// The generic lambda is instantiated once per iterator type, so the walk is compiled against the
// type found by the casts. A clock-recovery iterator wins whatever the kind; an explicit one is
// used only for kinds 1 and 3; the base type takes what is left.
template <class Walk>
void cDispDigital::WalkByKind(Walk walk) {
  cDigitalDisplayIterator* it = Iterator();
  if (it == nullptr) return;
  const int32_t kind = signal_->GetKind(kContextCurrent);
  auto run = [&](auto& concrete) {
    // The edge comes first: fetching it after Seek could overwrite what the walk is about to read.
    sDigitalEdges e = TakeLeftEdge(concrete);
    concrete.Seek();
    walk(concrete, e);
  };
  if (auto* cr = dynamic_cast<cExplClockRecoveryDisplayIterator*>(it))
    run(*cr);
  else if (auto* ex = kind == 1 || kind == 3 ? dynamic_cast<cExplDigitalDisplayIterator*>(it) : nullptr)
    run(*ex);
  else if (auto* im = dynamic_cast<cImplDigitalDisplayIterator*>(it))
    run(*im);
  else
    run(*it);
}

void cDispNormalDigital::DrawSamples(cBaseDrawPrimitives& p) {
  cDigitalVertDrawing d(p);
  SetRows(d);
  WalkByKind([&](auto& it, sDigitalEdges e) { DrawLevelTrace(it, d, rect_, e); });
}

void cDispGlitchDigital::DrawSamples(cBaseDrawPrimitives& p) {
  cDigitalVertDrawing d(p);
  SetRows(d);
  // Without a window state this is 0.0, below the 2.0 that blocks need, so glitches are then
  // marked as lines.
  const double pps = PixelsPerSample();
  cDigitalDisplayIterator* it = Iterator();
  if (it == nullptr) return;
  sDigitalEdges e = TakeLeftEdge(*it);
  it->Seek();
  DrawGlitchTrace(*it, d, rect_, pps, e);
}

void cDispPointsDigital::DrawSamples(cBaseDrawPrimitives& p) {
  cDigitalVertDrawing d(p);
  SetRows(d);
  cDigitalDisplayIterator* it = Iterator();
  if (it == nullptr) return;
  // Points are not joined to each other, so no edge records are taken here.
  it->Seek();
  DrawDigitalPoints(*it, d);
}

// ---- buses

void cDispBusModeDigital::Draw(int32_t incremental) {
  cBusSignal* bus = AsBus(signal_);
  // Set before the base Draw, since both drawing paths use mask_ for the text. A signal that is no
  // bus gets 0 and is skipped like a bus without bits.
  mask_ = bus ? bus->BitMask() : 0;
  if (mask_ == 0) return;
  cDispDigital::Draw(incremental);
}

void cDispBusModeDigital::DrawBetweenSamples(cBaseDrawPrimitives& p) {
  cDigitalDisplayIterator* it = Iterator();
  if (it == nullptr) return;
  const sDigitalPoint* l = it->LeftEdge();
  if (l == nullptr) return;
  const sDigitalPoint left = *l;
  if (it->RightEdge() == nullptr) return;
  cDigitalBusDrawing d(p);
  SetRows(d);
  d.BothRuns(rect_.left, rect_.right);
  sTextPlacer placer;
  placer.Init(&p);
  placer.SetBand(d.Low(), d.High());
  placer.SetRect(rect_);
  sHexFormatter hex;
  hex.Init(mask_);
  sBusText{&placer, &hex, mask_}(left.value, rect_.left, rect_.right);
}

// The glitches flag changes only the iterator type of the walk: true keeps the base iterator,
// false prefers the explicit or implicit one. Cells close on glitches in both cases, as
// DrawBusCells tests each point.
void cDispBusModeDigital::DrawBus(cBaseDrawPrimitives& p, bool glitches) {
  cDigitalDisplayIterator* it = Iterator();
  const cWindowSig* ws = WindowOf(signal_);
  cBusSignal* bus = AsBus(signal_);
  if (it == nullptr || ws == nullptr || bus == nullptr) return;
  cDigitalBusDrawing d(p);
  SetRows(d);
  sHexFormatter hex;
  hex.Init(mask_);
  sTextPlacer placer;
  placer.Init(&p);
  placer.SetBand(static_cast<int32_t>(ws->rowOfFirstCode), static_cast<int32_t>(ws->rowOfLastCode));
  placer.SetRect(rect_);
  // Holds pointers to the local placer and formatter, so it must not outlive this call.
  const sBusText text{&placer, &hex, mask_};
  const int32_t xLast = static_cast<int32_t>(ws->X().attribute.xLast);
  auto walk = [&](auto& concrete) {
    sDigitalEdges e = TakeLeftEdge(concrete);
    concrete.Seek();
    DrawBusCells(concrete, d, text, rect_, xLast, e);
  };
  // A clocked bus is walked through a state iterator wrapped around the display's own, and this
  // takes precedence over the glitches flag.
  if (bus->ClockSource() != -1) {
    cStateDigitalDisplayIterator state(signal_, it);
    walk(state);
    return;
  }
  if (glitches) return walk(*it);
  const int32_t kind = signal_->GetKind(kContextCurrent);
  if (auto* ex = kind == 1 || kind == 3 ? dynamic_cast<cExplDigitalDisplayIterator*>(it) : nullptr)
    walk(*ex);
  else if (auto* im = dynamic_cast<cImplDigitalDisplayIterator*>(it))
    walk(*im);
  else
    walk(*it);
}

void cDispBusModeDigital::DrawSamples(cBaseDrawPrimitives& p) { DrawBus(p, false); }
void cDispBusModeGlitchDigital::DrawSamples(cBaseDrawPrimitives& p) { DrawBus(p, true); }
