#include "display/signal_display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/analog_strategies.h"
#include "display/disp_lookup_table.h"
#include "display/display_iterators.h"
#include "display/display_manager.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "signals/buffer_mgr.h"
#include "signals/display_lookup.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr uint32_t kDigitalValued = 0x20000;
constexpr uint32_t kForceVectors = 0x1000;
constexpr uint32_t kFullResolution = 0x10000;
constexpr uint32_t kDataChanged = 0x01;
constexpr uint32_t kChangeBits = 0x01 | 0x02 | 0x10;

}  // namespace

// ---- common

cWaveformSignalDisplay::cWaveformSignalDisplay(cScopeSignal* signal)
    : cSignalDisplay(signal), scope_(signal) {}
cWaveformSignalDisplay::~cWaveformSignalDisplay() = default;

int32_t cWaveformSignalDisplay::Context() const {
  return scope_ && scope_->GetCurrentContext() == 1 ? 1 : 0;
}

cDisplayStrategy* cWaveformSignalDisplay::GetStrategy(int32_t window) const {
  return strategies_[window == 1 ? 1 : 0].get();
}

bool cWaveformSignalDisplay::VectorsOn() {
  return (DisplayFlags(scope_->GetId(), Context()) & kVectorsFlag) != 0 ||
         scope_->TestSignalFlags(kForceVectors, -1);
}

bool cWaveformSignalDisplay::NeedsNewStrategy() {
  const int32_t c = Context();
  if (!strategies_[c]) return true;
  const cWindowSig* ws = scope_->GetWindowSig(c);
  const int32_t n = scope_->GetLastIndex(-1);
  const bool inRange =
      scope_->GetKind(-1) == 4 ||
      (ws != nullptr && ws->X().attribute.first >= 0 && ws->X().attribute.first <= n &&
       ws->X().attribute.last >= 0 && ws->X().attribute.last <= n);
  if (!scope_->TestVerticalChangeBits(kChangeBits, -1) &&
      !(scope_->GetHorizontalChangeBits(c) & 0x3u) && pending_[c] == 0)
    return false;
  if (!inRange) return false;
  const cWindowSig* main = scope_->GetWindowSig(0);
  if (scope_->GetAcquiredDataCount() != 0 && main != nullptr && main->X().status == kWindowValid) {
    pending_[c] = 0;
    return true;
  }
  pending_[c] = 1;
  return false;
}

namespace {
constexpr uint32_t kEraseChanges = 0x01 | 0x04 | 0x80;
constexpr uint32_t kDisplayStateZoom = 0x02;
}  // namespace

// A change that asks the signal's drawing to be erased (with the erase-on-change word set).
static bool ChangedForErase(cScopeSignal& s) {
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(s.GetId());
  return (s.GetHorizontalChangeBits(s.GetCurrentContext()) & 0x01) != 0 ||
         ((s.GetHorizontalChangeBits(1) & 0x01) != 0 && r != nullptr &&
          (r->displayState & kDisplayStateZoom)) ||
         s.TestVerticalChangeBits(kEraseChanges, -1);
}

bool cWaveformSignalDisplay::NeedsErase(const cWindowSig& ws) {
  const int32_t kind = scope_->GetKind(-1);
  if (eraseOnChange_ != 0) {
    if (!ChangedForErase(*scope_)) return false;
  } else {
    if (ws.X().status <= kWindowNothingInside && ws.yStatus <= kWindowNothingInside) return false;
    if (kind == 4) return false;
  }
  if ((kind != 5 && kind != 6) || scope_->TestVerticalChangeBits(0x80, -1)) return true;
  // Histograms: only when another signal of the plane is shown.
  sSignalSetIter it(RoutingGroupSignals(RoutingGroup(scope_->GetId())));
  for (int32_t k = 0; it.Next(k);)
    if (k != scope_->GetId() &&
        (DisplayFlags(k, 0) & kShownInWindow || DisplayFlags(k, 1) & kShownInWindow))
      return true;
  return false;
}

bool cWaveformSignalDisplay::NeedsRedisplay(const cWindowSig& ws) {
  if (eraseOnChange_ == 0) return false;
  if (ChangedForErase(*scope_)) return true;
  return !(ws.X().status <= kWindowNothingInside && ws.yStatus < kWindowDataBeyondHigh) &&
         scope_->GetKind(-1) != 4;
}

void cWaveformSignalDisplay::Draw(int32_t force, int32_t incremental) {
  CountDraw();
  const int32_t id = scope_->GetId();
  const int32_t c = Context();
  const uint32_t flags = DisplayFlags(id, c);
  if (flags & kShownInWindow) {
    const cWindowSig* ws = scope_->GetWindowSig(c);
    if (c == 0 || !(DisplayFlags(id, 0) & kShownInWindow)) {
      if ((ws != nullptr && NeedsErase(*ws)) || scope_->GetAcquiredDataCount() == 0) {
        Erase(1);
        ErasedSignals().Add(id);
      }
    }
    const bool changed = scope_->TestVerticalChangeBits(kDataChanged | kDisplayChanged, -1) ||
                         (scope_->GetHorizontalChangeBits(c) & kDataChanged) != 0;
    if (!incremental && !force && !changed) return;
    if (cDisplayStrategy* s = strategies_[c].get()) s->Draw(incremental);
    if (incremental || (eraseOnChange_ == 0 && changed)) UpdatedSignals().Add(id);
    return;
  }
  if (c != 0 || (DisplayFlags(id, 0) & kShownInWindow) || !(DisplayFlags(id, 1) & kShownInWindow)) {
    Erase(1);
    ErasedSignals().Add(id);
    if (incremental) UpdatedSignals().Add(id);
  }
}

void cWaveformSignalDisplay::Erase(int32_t redrawOthers) {
  CountErase();
  const int32_t id = scope_->GetId();
  sSignalSet& drawn = DrawnSignals();
  if (!drawn.Test(id)) return;
  drawn.Remove(id);
  cScopeGraphics* g = ScopeGraphics();
  if (g == nullptr) return;
  sPrimitivesScope p(g->GetPrimitives(PlaneKindOfSignal(id), id, -1));
  p->Begin();
  if (redrawOthers) {
    sSignalSet others = drawn;
    others.IntersectWith(RoutingGroupSignals(RoutingGroup(id)));
    sSignalSetIter it(others);
    for (int32_t k = 0; it.Next(k);) {
      drawn.Remove(k);
      RedrawSignals().Add(k);
    }
  }
}

// ---- analog

cAnalogSignalDisplay::cAnalogSignalDisplay(cScopeSignal* signal) : cWaveformSignalDisplay(signal) {
  const int32_t category = signal->GetCategory();
  if (category == kCategoryAnalog) {
    tables_[0] = std::make_unique<cDispLkThruTable>(signal);
    tables_[1] = std::make_unique<cDispLkThruTable>(signal);
  } else if (category == kCategoryMemory || category == kCategoryFunction) {
    auto versus = std::make_unique<cDispVsLkThruTable>(signal);
    versus_ = versus.get();
    tables_[0] = std::move(versus);
    tables_[1] = std::make_unique<cDispLkThruTable>(signal);
  }
}
cAnalogSignalDisplay::~cAnalogSignalDisplay() = default;

cDispLkThruTable* cAnalogSignalDisplay::Table(int32_t context) const {
  return tables_[context == 1 ? 1 : 0].get();
}

bool cAnalogSignalDisplay::UseDoubleStepping() {
  const int32_t kind = scope_->GetKind(-1);
  return scope_->GetCategory() == kCategoryFunction &&
         !scope_->TestSignalFlags(kFullResolution, -1) && kind != 1 && kind != 3;
}

void cAnalogSignalDisplay::CreateStrategy() {
  if (!NeedsNewStrategy()) return;
  const int32_t c = Context();
  strategies_[c].reset();
  const int32_t kind = scope_->GetKind(-1);
  if (kind == 4) {
    strategies_[c] = std::make_unique<cDispVersusAnalog>(scope_);
  } else if (kind >= 0 && kind <= 3) {
    if (UseDoubleStepping())
      strategies_[c] = std::make_unique<cDispNoReduceFunctionAnalog>(scope_);
    else
      strategies_[c] = std::make_unique<cDispImplExplAnalog>(scope_);
  }
  CreateIterator();
}

void cAnalogSignalDisplay::CreateIterator() {
  CountIterator();
  const int32_t kind = scope_->GetKind(-1);
  iterator_.reset();
  if (kind == 1 || kind == 3)
    iterator_ = std::make_unique<cExplAnalogDisplayIterator>(scope_);
  else if (kind == 4)
    iterator_ = std::make_unique<cVersusDisplayIterator>(scope_);
  else if (UseDoubleStepping())
    iterator_ = std::make_unique<cImplDoubleDisplayIterator>(scope_);
  else
    iterator_ = std::make_unique<cImplAnalogDisplayIterator>(scope_);
}

void cAnalogSignalDisplay::RefreshLookUp() {
  cDispLkThruTable* t = Table(Context());
  if (t == nullptr) return;
  const bool changed =
      scope_->TestVerticalChangeBits(kDataChanged | kDisplayChanged, -1) ||
      (scope_->GetKind(-1) == 4 && (scope_->GetHorizontalChangeBits(Context()) & kDataChanged));
  if (changed || !t->IsBuilt()) t->Build();
}

const sDisplayLookupTable* cAnalogSignalDisplay::GetLookUp() {
  cDispLkThruTable* t = Table(Context());
  if (t == nullptr) return nullptr;
  if (!t->IsBuilt()) t->Build();
  return t->IsBuilt() ? &t->Table() : nullptr;
}

int16_t cAnalogSignalDisplay::ValueToY(int16_t code, int32_t context) {
  cDispLkThruTable* t = Table(context);
  return t && t->IsBuilt() ? t->CodeToY(code) : int16_t{-1};
}

cDispVsLkThruTable* cAnalogSignalDisplay::GetVersusLookUp() {
  if (versus_ != nullptr && !versus_->IsBuilt()) versus_->Build();
  return versus_;
}

int16_t cAnalogSignalDisplay::ValueToXVersus(int16_t code) {
  return versus_ != nullptr && versus_->IsBuilt() ? versus_->CodeToX(code) : int16_t{-1};
}

bool cAnalogSignalDisplay::CodeScale(double* gain, double* offset, double* yA, double* yB) {
  const cDispLkThruTable* t = Table(Context());
  return t != nullptr && t->CodeScale(gain, offset, yA, yB);
}

int32_t cAnalogSignalDisplay::LookUpCodeMask() {
  cDispLkThruTable* t = Table(Context());
  return t ? static_cast<int32_t>(~0u << t->Shift()) : -1;
}

int32_t cAnalogSignalDisplay::HitTest(int32_t x, int32_t y, int32_t, int32_t* markerHit) {
  if (markerHit) *markerHit = 0;
  const int32_t id = scope_->GetId();
  const int32_t c = Context();
  const cWindowSig* ws = scope_->GetWindowSig(c);
  cSignalBufferMgr* mgr = scope_->GetBufferMgr();
  if (scope_->GetAcquiredDataCount() == 0 || ws == nullptr || mgr == nullptr) return kNoHit;
  if (DisplayFlags(id, c) & kReferenceMarkerFlags) {
    const int32_t y0 = ValueToScreenY(id, c, static_cast<float>(scope_->GetReferenceLevel(c)));
    if (y - 10 < y0 && y0 < y + 10) {
      if (markerHit) *markerHit = 1;
      return std::abs(y0 - 10);
    }
  }
  const int32_t kind = scope_->GetKind(-1);
  if (kind == 4 || kind == 5 || kind == 6) return kNoHit;  // XY records are not tested here yet
  const sXWindow& xw = ws->X();
  const int32_t n = scope_->GetLastIndex(-1);
  const int32_t g = std::max(xw.functionFirst, xw.attribute.first - 1);
  const int32_t d = std::min(xw.attribute.last + 1, xw.functionLast);
  if (g < 0 || d < g) return kNoHit;
  const sSignalDataDesc* desc = mgr->FetchType1(g, d, kCountAllPoints, 1);
  if (desc == nullptr || desc->data == nullptr || desc->count <= 0) return kNoHit;
  const auto* rows = static_cast<const int16_t*>(desc->data);
  const int32_t count = desc->count;
  if (xw.status == kWindowNothingInside) {
    // The window lies between two samples: the band of the two rows around it.
    int32_t v = rows[0], a = rows[std::min(1, count - 1)];
    if (v == kNoPointRow || a == kNoPointRow) return kNoHit;
    if (v > a) std::swap(v, a);
    return a + 5 >= y && y >= v - 5 ? std::max(y - v + 5, a - y + 5) : kNoHit;
  }
  const int32_t xF = static_cast<int32_t>(xw.attribute.xFirst),
                xL = static_cast<int32_t>(xw.attribute.xLast);
  if ((x < xF - 2 && g == 0) || (x > xL + 2 && d == n)) return kNoHit;
  double pps = xw.attribute.pixelsPerSample;
  if (!(pps > 0.0) || !std::isfinite(pps)) {
    const sScreenRect& r = GetSignalGridRect(id, c);
    pps = r.right > 0 ? r.right : 1.0;
  }
  const double t = 1.0 / pps;
  const int32_t u = t > 1 ? static_cast<int32_t>(std::min(std::lround(10 * t), 5000L)) : 2;
  int64_t i = std::max<int64_t>(
      std::llround(t * x) - std::llround(t * xF) - u + 1 + (xw.attribute.first - g), 0);
  int64_t j = std::min<int64_t>(i + 2 * u, count - 1);
  int32_t lo = 10000, hi = -10000;
  for (int64_t k = i; k <= j && k < count; ++k) {
    if (rows[k] == kNoPointRow) {
      if (j < count - 1) ++j;
      continue;
    }
    lo = std::min<int32_t>(lo, rows[k]);
    hi = std::max<int32_t>(hi, rows[k]);
  }
  if (hi < lo) return kNoHit;
  return hi + 5 >= y && y >= lo - 5 ? std::min(hi - y + 5, y - lo + 5) : kNoHit;
}

// ---- factory

std::unique_ptr<cSignalDisplay> cWaveformSignalDisplayFactory::Create(cBaseSignal* signal) {
  auto* s = dynamic_cast<cScopeSignal*>(signal);
  if (s == nullptr) return std::make_unique<cSignalDisplay>(signal);
  const int32_t category = s->GetCategory();
  const bool digitalValued = s->TestSignalFlags(kDigitalValued, -1);
  const int32_t kind = s->GetKind(-1);
  if (category == kCategoryAnalog || (category == kCategoryFunction && !digitalValued) ||
      (category == kCategoryMemory && !digitalValued && kind != 5 && kind != 6))
    return std::make_unique<cAnalogSignalDisplay>(s);
  return std::make_unique<cSignalDisplay>(signal);
}
