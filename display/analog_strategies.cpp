/*
 * Draws a signal's trace into its waveform window. Draw tests the signal, its window and its data,
 * stores the grid rectangle and picks dots, vectors or the line between samples; the subclass's
 * method then walks the iterator through the drawing templates. Those methods do not repeat the
 * tests, so the order matters. The XY strategy has a Draw of its own, without window tests. Either
 * Draw records the signal as drawn only when it reaches its end.
 */
#include "display/analog_strategies.h"

#include "display/display_manager.h"
#include "display/screen_coords.h"
#include "display/serial_overlay.h"
#include "display/signal_display.h"
#include "signals/buffer_mgr.h"
#include "signals/data_format.h"
#include "signals/display_lookup.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_display.h"
#include "signals/window_sig.h"

namespace {

constexpr uint32_t kHeldSteps = 0x8000;
constexpr uint32_t kDoubleStepsOff = 0x10000;

// The last acquired sample before the window (index >= 1) and whether one follows it, from the
// raw record; rows through the signal's table.
struct sHold {
  int32_t row = kNoColumnRow;
  bool after = false;
  int32_t xEnd = 0;
};
sHold HoldOf(cScopeSignal& s, const sXWindow& x) {
  sHold h;
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  const auto* raw =
      mgr ? reinterpret_cast<const int16_t*>(mgr->GetTypedBuffer(kMainRecord)) : nullptr;
  const int32_t n = mgr ? mgr->GetTypedCapacity(kMainRecord) / 2 : 0;
  const int32_t end = std::min(s.GetDisplayedLastIndex(-1), n - 1);
  const sXWindowBlock& b = x.attribute;
  // Set before the null test, so the end column is filled in even without a record. With first
  // 100, end 140, 2 pixels per sample and xFirst 10 it is 40 * 2 + 10 = 90.
  h.xEnd = static_cast<int32_t>((end - b.first) * b.pixelsPerSample + b.xFirst);
  if (raw == nullptr) return h;
  cSignalDisplay* d = s.GetDisplay();
  const sDisplayLookupTable* t = d ? d->GetLookUp() : nullptr;
  // Walks back from the sample before the window and stops at the first acquired one. The row
  // stays kNoColumnRow when the signal has no lookup table.
  for (int32_t i = std::min(b.first - 1, n - 1); i >= 1; --i) {
    if (raw[i] != kCodeNotAcquired) {
      h.row = t ? CodeToY(*t, raw[i]) : kNoColumnRow;
      break;
    }
  }
  for (int32_t j = b.last + 1; j < end && j < n; ++j)
    if (raw[j] != kCodeNotAcquired) h.after = true;
  return h;
}

template <class It>
void Vectors(cScopeSignal& s, It& it, cBaseDrawPrimitives& p, const sScreenRect& r) {
  p.SetDim(0);
  const cWindowSig* ws = s.GetWindowSig(s.GetCurrentContext());
  // Held steps need the window's sample range, so without a window signal the column vectors are
  // drawn even with the flag set.
  if (s.TestSignalFlags(kHeldSteps, -1) && ws != nullptr) {
    const sHold h = HoldOf(s, ws->X());
    DrawHeldSteps(it, p, r, h.row, h.after, h.xEnd);
  } else {
    DrawColumnVectors(it, p, r);
  }
}

}  // namespace

cDisplayStrategy::cDisplayStrategy(cScopeSignal* signal)
    : signal_(signal), id_(signal ? signal->GetId() : -1) {}

// Null when the signal is missing or its display or iterator is of another kind; Draw tests this
// once, the three pictures do not.
cAnalogDisplayIterator* cDispNormalAnalog::Iterator() const {
  auto* d = signal_ ? dynamic_cast<cWaveformSignalDisplay*>(signal_->GetDisplay()) : nullptr;
  return d ? dynamic_cast<cAnalogDisplayIterator*>(d->GetPrimaryIterator()) : nullptr;
}

void cDispNormalAnalog::RefreshRect() {
  if (signal_) rect_ = GetSignalGridRect(id_, signal_->GetCurrentContext());
}

void cDispNormalAnalog::Draw(int32_t) {
  if (signal_ == nullptr) return;
  const int32_t context = signal_->GetCurrentContext();
  const cWindowSig* ws = signal_->GetWindowSig(context);
  cSignalDisplay* display = signal_->GetDisplay();
  cScopeGraphics* g = ScopeGraphics();
  if (ws == nullptr || display == nullptr || g == nullptr) return;
  rect_ = GetSignalGridRect(id_, context);
  const bool vectors = display->VectorsOn();
  const int32_t xs = ws->X().status;
  // A window between two samples has no dots to show, but with vectors the line joining its
  // neighbours still crosses it.
  if (xs == kWindowDataBeyondHigh || xs == kWindowDataBeyondLow ||
      (xs == kWindowNothingInside && !vectors))
    return;
  if (ws->yStatus == kWindowNothingInside || signal_->GetAcquiredDataCount() == 0 ||
      ColourSlotGuarded(id_))
    return;
  cAnalogDisplayIterator* it = Iterator();
  if (it == nullptr) return;
  {
    // The inner block ends this scope before the serial decode is drawn.
    sPrimitivesScope p(g->GetPrimitives(PlaneKindOfSignal(id_), id_, -1));
    p->StartSignal();
    if (!vectors) {
      it->Seek(false);
      DrawDots(*p.operator->());
    } else if (xs == kWindowNothingInside) {
      // No Seek here: the edge line asks only for the two edge rows and never calls Next.
      DrawBetweenSamples(*p.operator->());
    } else {
      it->Seek(false);
      DrawVectors(*p.operator->());
    }
  }
  if (DisplayFlags(id_, context) & kSerialOverlayFlags)
    SerialOverlayNeighbours().DrawSerialDecode(id_);
  DrawnSignals().Add(id_);
}

void cDispImplExplAnalog::DrawDots(cBaseDrawPrimitives& p) { DrawPointDots(*Iterator(), p); }
void cDispImplExplAnalog::DrawVectors(cBaseDrawPrimitives& p) {
  Vectors(*signal_, *Iterator(), p, rect_);
}
void cDispImplExplAnalog::DrawBetweenSamples(cBaseDrawPrimitives& p) {
  p.SetDim(0);
  DrawEdgeToEdgeLine(*Iterator(), p, rect_);
}

void cDispNoReduceFunctionAnalog::DrawDots(cBaseDrawPrimitives& p) {
  p.SetDim(0);
  DrawPointDots(*Iterator(), p);
}
void cDispNoReduceFunctionAnalog::DrawVectors(cBaseDrawPrimitives& p) {
  Vectors(*signal_, *Iterator(), p, rect_);
}
void cDispNoReduceFunctionAnalog::DrawBetweenSamples(cBaseDrawPrimitives& p) {
  p.SetDim(0);
  DrawEdgeToEdgeLine(*Iterator(), p, rect_);
}

void cDispVersusAnalog::Draw(int32_t) {
  if (signal_ == nullptr || signal_->GetAcquiredDataCount() == 0 || ColourSlotGuarded(id_)) return;
  auto* display = dynamic_cast<cAnalogSignalDisplay*>(signal_->GetDisplay());
  cScopeGraphics* g = ScopeGraphics();
  if (display == nullptr || g == nullptr) return;
  auto* it = dynamic_cast<cVersusDisplayIterator*>(display->GetPrimaryIterator());
  if (it == nullptr) return;
  const sDataFormat* f = signal_->GetDataFormat(-1);
  const int16_t noData = static_cast<int16_t>(f ? f->reserved[2] : kCodeNotAcquired);
  // The walk compares pixel positions, not codes, so the no-data code is converted to a column and
  // a row. With vectors a point on either one is skipped; dots are drawn without this test.
  const int32_t noDataX = display->ValueToXVersus(noData);
  const int32_t noDataY = display->ValueToY(noData, signal_->GetCurrentContext());
  sPrimitivesScope p(g->GetPrimitives(PlaneKindOfSignal(id_), id_, -1));
  p->StartSignal();
  it->Seek(false);
  DrawVersusPoints(*it, *p.operator->(), display->VectorsOn(), noDataX, noDataY);
  DrawnSignals().Add(id_);
}
