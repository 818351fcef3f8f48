/*
 * Turns a signal's samples into the trace shown in a window. The factory picks a display object
 * from the signal's category, kind and flags; that object owns the drawing strategies, the tables
 * from sample codes to rows and the iterators over screen points. CreateStrategy has to fill the
 * slot of the current context before Draw, which otherwise draws nothing. Draw uses the change
 * bits to decide on erasing and redrawing, and reports through signal sets shared with the other
 * displays. Hit tests go back to the sample buffers, not to what was drawn. Mask folding wraps an
 * analog or digital display and forwards to it.
 */
#include "display/signal_display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/analog_strategies.h"
#include "display/digital_iterators.h"
#include "display/digital_strategies.h"
#include "display/disp_lookup_table.h"
#include "display/display_debug_settings.h"
#include "display/display_iterators.h"
#include "display/display_manager.h"
#include "display/histogram_strategies.h"
#include "display/mask_folding.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/tavi_strategies.h"
#include "display/text_win.h"
#include "signals/buffer_mgr.h"
#include "signals/display_lookup.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/window_sig.h"

namespace {

constexpr uint32_t kSignalDisplayDigitalValued = 0x20000;
constexpr uint32_t kForceVectors = 0x1000;
constexpr uint32_t kFullResolution = 0x10000;
constexpr int32_t kSignalDisplayVersusKind = 4;
constexpr uint32_t kSignalDisplayDataChanged = 0x01;
constexpr uint32_t kChangeBits = 0x01 | 0x02 | 0x10;
constexpr uint32_t kSignalDisplayFoldRedraw = 0x400;
constexpr int32_t kSignalDisplayKindVersus = 4;
constexpr int32_t kKindValueHistogram = 5;
constexpr int32_t kKindTimeHistogram = 6;
constexpr int32_t kSignalDisplayKindDatabase = 7;

// Kinds 1 and 3 take the explicit iterators below, and a digital trace of these kinds that is not
// a bus stays off the glitch strategy.
bool IsExplicitKind(int32_t kind) { return kind == 1 || kind == 3; }

// What every trace's hit test answers before it looks at the trace: no hit without data, a
// window state or buffers; a pointer within kMarkerReach rows of a shown reference marker hits
// the marker. True with the answer in `result` when that settles it.
constexpr int32_t kMarkerReach = 10;
bool HitTestOpening(cScopeSignal* s, int32_t c, const cWindowSig* ws, cSignalBufferMgr* mgr,
                    int32_t y, int32_t* markerHit, int32_t* result) {
  // Cleared before any exit, so a caller does not read an old flag when the test ends early.
  if (markerHit) *markerHit = 0;
  if (s->GetAcquiredDataCount() == 0 || ws == nullptr || mgr == nullptr) {
    *result = cWaveformSignalDisplay::kNoHit;
    return true;
  }
  const int32_t id = s->GetId();
  if (!(DisplayFlags(id, c) & kReferenceMarkerFlags)) return false;
  const int32_t y0 = ValueToScreenY(id, c, static_cast<float>(s->GetReferenceLevel(c)));
  // Both bounds are exclusive: a marker on row 100 is hit from y 91 to y 109, while 90 and 110
  // miss and go on to the trace's own test.
  if (y - kMarkerReach >= y0 || y0 >= y + kMarkerReach) return false;
  if (markerHit) *markerHit = 1;
  *result = std::abs(y0 - kMarkerReach);
  return true;
}

}  // namespace

// ---- common

cWaveformSignalDisplay::cWaveformSignalDisplay(cScopeSignal* signal)
    : cSignalDisplay(signal), scope_(signal) {}
cWaveformSignalDisplay::~cWaveformSignalDisplay() = default;

// Folds every context other than 1 to 0, also without a signal, so the result can index
// strategies_ and pending_ directly.
int32_t cWaveformSignalDisplay::Context() const {
  return scope_ && scope_->GetCurrentContext() == 1 ? 1 : 0;
}

cDisplayStrategy* cWaveformSignalDisplay::GetStrategy(int32_t window) const {
  return strategies_[window == 1 ? 1 : 0].get();
}

cDispLkThruTable* cWaveformSignalDisplay::Table(int32_t context) const {
  return tables_[context == 1 ? 1 : 0].get();
}

// The answer -1 means that there is no table, which the code mask methods tell apart from a real
// shift of 0.
int32_t cWaveformSignalDisplay::CodeShift() const {
  const cDispLkThruTable* t = Table(Context());
  return t ? t->Shift() : -1;
}

// Builds the table on first use, so callers need no earlier RefreshLookUp. It does not look for
// changed scales, though: a table already built is used as it is. Without a table, or when the
// build does not succeed, the answer is -1.
int16_t cWaveformSignalDisplay::ValueToY(int16_t code, int32_t context) {
  cDispLkThruTable* t = Table(context);
  if (t == nullptr) return -1;
  if (!t->IsBuilt()) t->Build();
  return t->IsBuilt() ? t->CodeToY(code) : int16_t{-1};
}

void cWaveformSignalDisplay::RefreshLookUp() {
  cDispLkThruTable* t = Table(Context());
  if (t == nullptr) return;
  // A horizontal data change matters here only for kind 4; for the other kinds the table depends
  // on the vertical side alone.
  const bool changed =
      scope_->TestVerticalChangeBits(kSignalDisplayDataChanged | kDisplayChanged, -1) ||
      (scope_->GetKind(-1) == 4 &&
       (scope_->GetHorizontalChangeBits(Context()) & kSignalDisplayDataChanged));
  if (changed || !t->IsBuilt()) t->Build();
}

bool cWaveformSignalDisplay::VectorsOn() {
  return (DisplayFlags(scope_->GetId(), Context()) & kVectorsFlag) != 0 ||
         scope_->TestSignalFlags(kForceVectors, -1);
}

// Not a pure query: it also keeps pending_, which carries a change over to a later call when the
// data or the main window is not ready yet. A context without a strategy needs one at once,
// whatever the change bits say.
bool cWaveformSignalDisplay::NeedsNewStrategy() {
  const int32_t c = Context();
  if (!strategies_[c]) return true;
  const cWindowSig* ws = scope_->GetWindowSig(c);
  const int32_t n = scope_->GetLastIndex(-1);
  // Kind 4 is exempt from the range test; for the others both ends of the window's sample range
  // must lie within 0 and the last index.
  const bool inRange =
      scope_->GetKind(-1) == 4 ||
      (ws != nullptr && ws->X().attribute.first >= 0 && ws->X().attribute.first <= n &&
       ws->X().attribute.last >= 0 && ws->X().attribute.last <= n);
  if (!scope_->TestVerticalChangeBits(kChangeBits, -1) &&
      !(scope_->GetHorizontalChangeBits(c) & 0x3u) && pending_[c] == 0)
    return false;
  if (!inRange) return false;
  // Window 0 decides whether the signal is ready, even when the strategy is wanted for context 1.
  const cWindowSig* main = scope_->GetWindowSig(0);
  if (scope_->GetAcquiredDataCount() != 0 && main != nullptr && main->X().status == kWindowValid) {
    pending_[c] = 0;
    return true;
  }
  // The change bits may be gone by the next call, so the wish for a new strategy is remembered
  // here and granted once data and a valid main window are there.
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
  // With the zoom bit set in the analysis record, a data change in context 1 counts even while the
  // current context is 0.
  return (s.GetHorizontalChangeBits(s.GetCurrentContext()) & 0x01) != 0 ||
         ((s.GetHorizontalChangeBits(1) & 0x01) != 0 && r != nullptr &&
          (r->displayState & kDisplayStateZoom)) ||
         s.TestVerticalChangeBits(kEraseChanges, -1);
}

// Works in two modes. With eraseOnChange_ set, only a change leads to an erase. Without it, the
// trace is erased on each draw unless the window holds nothing on both axes or the kind is 4.
// Histograms then pass one more test.
bool cWaveformSignalDisplay::NeedsErase(const cWindowSig& ws) {
  const int32_t kind = scope_->GetKind(-1);
  if (eraseOnChange_ != 0) {
    if (!ChangedForErase(*scope_)) return false;
  } else {
    if (ws.X().status <= kWindowNothingInside && ws.yStatus <= kWindowNothingInside) return false;
    if (kind == 4) return false;
  }
  // Bit 0x80 settles the matter for histograms too, without the search for another shown signal.
  if ((kind != 5 && kind != 6) || scope_->TestVerticalChangeBits(0x80, -1)) return true;
  // Histograms: only when another signal of the plane is shown.
  sSignalSetIter it(RoutingGroupSignals(RoutingGroup(scope_->GetId())));
  for (int32_t k = 0; it.Next(k);)
    if (k != scope_->GetId() &&
        (DisplayFlags(k, 0) & kShownInWindow || DisplayFlags(k, 1) & kShownInWindow))
      return true;
  return false;
}

// Can be true only with eraseOnChange_ set. After that either a change or a window that has
// something to show is enough, except that kind 4 needs the change.
bool cWaveformSignalDisplay::NeedsRedisplay(const cWindowSig& ws) {
  if (eraseOnChange_ == 0) return false;
  if (ChangedForErase(*scope_)) return true;
  return !(ws.X().status <= kWindowNothingInside && ws.yStatus < kWindowDataBeyondHigh) &&
         scope_->GetKind(-1) != 4;
}

// A signal shown in the current context is erased if needed and then drawn by its strategy; one
// that is not shown there has its old trace removed. ErasedSignals and UpdatedSignals tell the
// rest of the display what happened.
void cWaveformSignalDisplay::Draw(int32_t force, int32_t incremental) {
  CountDraw();
  const int32_t id = scope_->GetId();
  const int32_t c = Context();
  const uint32_t flags = DisplayFlags(id, c);
  if (flags & kShownInWindow) {
    const cWindowSig* ws = scope_->GetWindowSig(c);
    // Erase takes no context, so for a signal shown in both windows only the context 0 pass may
    // trigger it. A context 1 pass erases only when window 0 does not show the signal.
    if (c == 0 || !(DisplayFlags(id, 0) & kShownInWindow)) {
      if ((ws != nullptr && NeedsErase(*ws)) || scope_->GetAcquiredDataCount() == 0) {
        Erase(1);
        ErasedSignals().Add(id);
      }
    }
    const bool changed =
        scope_->TestVerticalChangeBits(kSignalDisplayDataChanged | kDisplayChanged, -1) ||
        (scope_->GetHorizontalChangeBits(c) & kSignalDisplayDataChanged) != 0 ||
        HasUndrawnContent();
    // The erase above comes first on purpose: a signal that has lost its data is cleared even when
    // this test ends the draw.
    if (!incremental && !force && !changed) return;
    // Takes off only the fold redraw bit and keeps the other change bits, so code that runs later
    // in the same pass still sees them.
    scope_->SetVerticalChangeBits(scope_->GetVerticalChangeBits(-1) & ~kSignalDisplayFoldRedraw,
                                  -1);
    // Hook for work that must precede the strategy, such as the colour grade legend.
    BeforeStrategyDraw();
    if (cDisplayStrategy* s = strategies_[c].get()) s->Draw(incremental);
    // The strategy may be missing, for instance for a kind that CreateStrategy does not serve, yet
    // the signal is still reported as updated.
    if (incremental || (eraseOnChange_ == 0 && changed)) UpdatedSignals().Add(id);
    return;
  }
  // A context 0 pass leaves the signal alone while window 1 still shows it, since erasing would
  // reach that trace as well. In the other cases the signal goes.
  if (c != 0 || (DisplayFlags(id, 0) & kShownInWindow) || !(DisplayFlags(id, 1) & kShownInWindow)) {
    Erase(1);
    ErasedSignals().Add(id);
    if (incremental) UpdatedSignals().Add(id);
  }
}

// Removes this signal's primitives and, if asked, queues its plane neighbours for redrawing. The
// drawn set guards it: a signal that is not in the set has nothing on screen, so a second call in
// a row changes no set.
void cWaveformSignalDisplay::Erase(int32_t redrawOthers) {
  CountErase();
  const int32_t id = scope_->GetId();
  // Comes before the drawn test, so the bar cache is reset even for a memory that is not on
  // screen.
  if (RoutingGroup(id) == kRoutingMemories) ResetBarCache();
  sSignalSet& drawn = DrawnSignals();
  if (!drawn.Test(id)) return;
  drawn.Remove(id);
  cScopeGraphics* g = ScopeGraphics();
  if (g == nullptr) return;
  sPrimitivesScope p(g->GetPrimitives(PlaneKindOfSignal(id), id, -1));
  p->Begin();
  if (redrawOthers) {
    // A copy is needed because the loop removes signals from the drawn set itself. With 2, 5 and 9
    // drawn and 2 and 5 in one routing group, erasing 5 moves 2 to the redraw set and leaves 9
    // drawn.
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
  // Snapshot of the debug settings; SettingsChanged compares it with the live values to notice
  // that a strategy is out of date.
  taviMode_ = g_DisplayDebug.taviMode;
  taviThreshold_ = g_DisplayDebug.taviThreshold;
  taviSlope_ = g_DisplayDebug.taviSlope;
  // Other categories get no tables, so their lookups answer -1 or null.
  const int32_t category = signal->GetCategory();
  if (category == kCategoryAnalog) {
    tables_[0] = std::make_unique<cDispLkThruTable>(signal);
    tables_[1] = std::make_unique<cDispLkThruTable>(signal);
  } else if (category == kCategoryMemory || category == kCategoryFunction) {
    auto versus = std::make_unique<cDispVsLkThruTable>(signal);
    // A borrowed pointer to the object that tables_[0] owns. Replacing tables_[0] means setting
    // versus_ again.
    versus_ = versus.get();
    tables_[0] = std::move(versus);
    tables_[1] = std::make_unique<cDispLkThruTable>(signal);
  }
}
cAnalogSignalDisplay::~cAnalogSignalDisplay() = default;

// Asked by both CreateAnalogStrategy and CreateIterator, so that the strategy and the iterator of
// a function agree on how samples are stepped.
bool cAnalogSignalDisplay::UseDoubleStepping() {
  const int32_t kind = scope_->GetKind(-1);
  return scope_->GetCategory() == kCategoryFunction &&
         !scope_->TestSignalFlags(kFullResolution, -1) && kind != 1 && kind != 3;
}

bool cAnalogSignalDisplay::SettingsChanged() const {
  // Only the low byte of the threshold is compared, so a change that leaves that byte alone does
  // not lead to a new strategy.
  return taviMode_ != g_DisplayDebug.taviMode ||
         static_cast<uint8_t>(taviThreshold_) != static_cast<uint8_t>(g_DisplayDebug.taviThreshold) ||
         taviSlope_ != g_DisplayDebug.taviSlope;
}

bool cAnalogSignalDisplay::IsPeakCapable() {
  const cWindowSig* ws = scope_->GetWindowSig(Context());
  cSignalBufferMgr* mgr = scope_->GetBufferMgr();
  if (ws == nullptr || mgr == nullptr) return false;
  const int32_t xs = ws->X().status;
  // A window wholly beyond the data is turned away before the fetch.
  if (xs == kWindowDataBeyondHigh || xs == kWindowDataBeyondLow) return false;
  // The buffer manager decides: the signal is peak capable when a reduced fetch over the window
  // really comes back reduced. The answer therefore depends on the window and not only on the
  // signal.
  const sSignalDataDesc* d = mgr->FetchType9(ws->X().attribute.first, ws->X().attribute.last, kCountReduced, 0);
  return d != nullptr && d->reduced != 0;
}

std::unique_ptr<cDisplayStrategy> cAnalogSignalDisplay::CreateAnalogStrategy() {
  // Taking the live settings over here makes SettingsChanged false again once the strategy has
  // been built from them.
  taviMode_ = g_DisplayDebug.taviMode;
  taviThreshold_ = g_DisplayDebug.taviThreshold;
  taviSlope_ = g_DisplayDebug.taviSlope;
  // Reduced data goes first, so even a function that would step double gets the peak strategy when
  // its fetch is reduced.
  if (IsPeakCapable()) return MakeTaviStrategy(taviMode_, scope_);
  if (UseDoubleStepping()) return std::make_unique<cDispNoReduceFunctionAnalog>(scope_);
  return std::make_unique<cDispImplExplAnalog>(scope_);
}

void cAnalogSignalDisplay::CreateStrategy() {
  // NeedsNewStrategy has to stay on the left: it updates pending_, and the short circuit would
  // skip that if the settings were tested first.
  if (!NeedsNewStrategy() && !SettingsChanged()) return;
  const int32_t c = Context();
  // The slot stays empty for a kind outside 0 to 4, and Draw then skips the strategy.
  strategies_[c].reset();
  const int32_t kind = scope_->GetKind(-1);
  if (kind == kSignalDisplayKindVersus)
    strategies_[c] = std::make_unique<cDispVersusAnalog>(scope_);
  else if (kind >= 0 && kind <= 3)
    strategies_[c] = CreateAnalogStrategy();
  // Rebuilt together with the strategy, because the choice of both rests on the same kind and
  // flags.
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

// Starts a walk over the trace's points, which NextPoint or NextPoints then continues. When there
// is nothing to walk, points_ stays null and those methods report the end at once. Kind 4 has no
// such walk.
void cAnalogSignalDisplay::RestartPoints() {
  points_ = nullptr;
  const cWindowSig* ws = scope_ ? scope_->GetWindowSig(Context()) : nullptr;
  if (ws == nullptr || ws->X().status != kWindowValid || ws->yStatus == kWindowNothingInside ||
      scope_->GetAcquiredDataCount() == 0 || scope_->GetKind(-1) == kSignalDisplayVersusKind)
    return;
  if (iterator_ == nullptr) CreateIterator();
  // Must come before Seek, so that the points are turned into rows with the current scale.
  RefreshLookUp();
  // Borrows the iterator that the display owns, so a walk has to be restarted after CreateIterator
  // has replaced it.
  points_ = dynamic_cast<cAnalogDisplayIterator*>(GetIterator());
  if (points_ != nullptr) points_->Seek(false);
}

bool cAnalogSignalDisplay::NextPoint(int32_t* column, int32_t* row) {
  const sDisplayPoint* p = points_ ? points_->Next() : nullptr;
  if (p == nullptr) {
    // Dropping the iterator at the end makes further calls return false too, until RestartPoints;
    // column and row are left untouched.
    points_ = nullptr;
    return false;
  }
  *column = p->x;
  *row = p->y;
  return true;
}

// Fills the caller's array in blocks and returns how many points were written. With 250 points and
// a capacity of 100, the calls return 100, 100, 50 and then 0. A full block does not tell whether
// more follow.
int32_t cAnalogSignalDisplay::NextPoints(sPlotPoint* points, int32_t capacity) {
  int32_t n = 0;
  while (points_ != nullptr && n < capacity) {
    const sDisplayPoint* p = points_->Next();
    if (p == nullptr) {
      points_ = nullptr;
      break;
    }
    points[n] = {p->x, p->y};
    ++n;
  }
  return n;
}

const sDisplayLookupTable* cAnalogSignalDisplay::GetLookUp() {
  cDispLkThruTable* t = Table(Context());
  if (t == nullptr) return nullptr;
  if (!t->IsBuilt()) t->Build();
  return t->IsBuilt() ? &t->Table() : nullptr;
}

// Null for a signal of the analog category, which has no versus table. The table is returned even
// if the build did not succeed, so callers still have to ask IsBuilt.
cDispVsLkThruTable* cAnalogSignalDisplay::GetVersusLookUp() {
  if (versus_ != nullptr && !versus_->IsBuilt()) versus_->Build();
  return versus_;
}

int16_t cAnalogSignalDisplay::ValueToXVersus(int16_t code) {
  // Does not build the table by itself: until GetVersusLookUp or another lookup in context 0 has
  // built it, the answer is -1.
  return versus_ != nullptr && versus_->IsBuilt() ? versus_->LookUpX(code) : int16_t{-1};
}

bool cAnalogSignalDisplay::CodeScale(double* gain, double* offset, double* yA, double* yB) {
  const cDispLkThruTable* t = Table(Context());
  return t != nullptr && t->CodeScale(gain, offset, yA, yB);
}

int32_t cAnalogSignalDisplay::LookUpCodeMask() {
  const int32_t shift = CodeShift();
  // Clears the low bits below the table's shift: a shift of 4 gives 0xFFFFFFF0. A shift of 0 and a
  // missing table both give -1, which keeps every bit.
  return shift >= 0 ? static_cast<int32_t>(~0u << shift) : -1;
}

// Collects the rows of the samples near column x and tests whether y lies within five rows of the
// band they span. It returns kNoHit or a score taken from y's distances to the edges of that band.
int32_t cAnalogSignalDisplay::HitTest(int32_t x, int32_t y, int32_t, int32_t* markerHit) {
  const int32_t c = Context();
  const cWindowSig* ws = scope_->GetWindowSig(c);
  cSignalBufferMgr* mgr = scope_->GetBufferMgr();
  int32_t opening = 0;
  if (HitTestOpening(scope_, c, ws, mgr, y, markerHit, &opening)) return opening;
  const int32_t kind = scope_->GetKind(-1);
  if (kind == 4 || kind == 5 || kind == 6) return kNoHit;  // XY records are not tested here yet
  const sXWindow& xw = ws->X();
  const int32_t n = scope_->GetLastIndex(-1);
  // Takes one more sample on each side, because the line to a neighbour outside the window is
  // visible too. A window over samples 100 to 200 fetches 99 to 201, cut to the function's valid
  // range.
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
    // Without a row on either side there is no line to hit. A single fetched sample serves as both
    // ends.
    if (v == kNoPointRow || a == kNoPointRow) return kNoHit;
    if (v > a) std::swap(v, a);
    return a + 5 >= y && y >= v - 5 ? std::max(y - v + 5, a - y + 5) : kNoHit;
  }
  const int32_t xF = static_cast<int32_t>(xw.attribute.xFirst),
                xL = static_cast<int32_t>(xw.attribute.xLast);
  // More than two columns outside the samples is a miss only where the data really begins or ends;
  // elsewhere the line runs on to the next sample.
  if ((x < xF - 2 && g == 0) || (x > xL + 2 && d == n)) return kNoHit;
  double pps = xw.attribute.pixelsPerSample;
  if (!(pps > 0.0) || !std::isfinite(pps)) {
    // A missing or infinite scale falls back to the grid's right edge, or to 1, so that the
    // division below stays finite.
    const sScreenRect& r = GetSignalGridRect(scope_->GetId(), c);
    pps = r.right > 0 ? r.right : 1.0;
  }
  const double t = 1.0 / pps;
  // Half the search width in samples: ten columns' worth, at most 5000, or just 2 when there is no
  // more than one sample per column. At 0.25 pixels per sample t is 4 and u is 40.
  const int32_t u = t > 1 ? static_cast<int32_t>(std::min(std::lround(10 * t), 5000L)) : 2;
  // Index into the fetched rows, which start at g and not at the window's first sample; hence the
  // last term. With t 4, u 40, x 300, xF 100 and one extra sample in front, i is 1200 - 400 - 40 +
  // 1 + 1 = 762, and the search ends at 842 if the data reach that far.
  int64_t i = std::max<int64_t>(
      std::llround(t * x) - std::llround(t * xF) - u + 1 + (xw.attribute.first - g), 0);
  int64_t j = std::min<int64_t>(i + 2 * u, count - 1);
  // Starts as an inverted band, so hi < lo after the loop means that no sample had a row.
  int32_t lo = 10000, hi = -10000;
  for (int64_t k = i; k <= j && k < count; ++k) {
    if (rows[k] == kNoPointRow) {
      // Each gap sample moves the end on by one, so a gap does not use up the search width. The
      // end stays within the fetched rows, so the loop finishes.
      if (j < count - 1) ++j;
      continue;
    }
    lo = std::min<int32_t>(lo, rows[k]);
    hi = std::max<int32_t>(hi, rows[k]);
  }
  if (hi < lo) return kNoHit;
  // For rows 100 to 110 a hit needs y from 95 to 115. At y 104 the score is the smaller of 11 and
  // 9, and at either limit it is 0.
  return hi + 5 >= y && y >= lo - 5 ? std::min(hi - y + 5, y - lo + 5) : kNoHit;
}

// ---- digital

cDigitalSignalDisplay::cDigitalSignalDisplay(cScopeSignal* signal)
    : cWaveformSignalDisplay(signal), style_(g_DisplayDebug.digitalStyle) {
  // Only digital valued signals get tables. HitTest therefore takes the rows of the others from
  // the window.
  if (signal->TestSignalFlags(kSignalDisplayDigitalValued, -1)) {
    tables_[0] = std::make_unique<cDispLkThruTable>(signal);
    tables_[1] = std::make_unique<cDispLkThruTable>(signal);
  }
}
cDigitalSignalDisplay::~cDigitalSignalDisplay() = default;

cDisplayIterator* cDigitalSignalDisplay::GetIterator() {
  // Each context has its own iterator, so creating one for context 1 leaves that of context 0 in
  // place.
  return Context() == 1 ? iterator1_.get() : iterator_.get();
}

bool cDigitalSignalDisplay::IsGlitchData() {
  const int32_t c = Context();
  const cWindowSig* ws = scope_->GetWindowSig(c);
  cSignalBufferMgr* mgr = scope_->GetBufferMgr();
  if (!(DisplayFlags(scope_->GetId(), c) & kShownInWindow) || ws == nullptr || mgr == nullptr)
    return false;
  mgr->SetOwner(scope_);  // a manager the digital signals share fetches for the one it points at
  // The format of the reduced data decides, so the answer belongs to this window's range and may
  // differ for another.
  const sSignalDataDesc* d = mgr->FetchType4(ws->X().attribute.first, ws->X().attribute.last, kCountReduced, 0);
  return d != nullptr && d->format == kFmtFirstAndChanged;
}

void cDigitalSignalDisplay::CreateStrategy() {
  const int32_t category = scope_->GetCategory();
  const bool digital = category == kCategoryDigital || category == kCategoryBus ||
                       scope_->TestSignalFlags(kSignalDisplayDigitalValued, -1);
  // A new style setting counts only for digital signals; for them it replaces the strategy even
  // when the signal itself has not changed.
  if (!NeedsNewStrategy() && !(digital && style_ != g_DisplayDebug.digitalStyle)) return;
  const int32_t c = Context();
  strategies_[c].reset();
  style_ = g_DisplayDebug.digitalStyle;
  const bool glitch = IsGlitchData();  // one fetch serves the strategy and the iterator
  // A bus is settled first and ignores the style; for the other signals the points style outranks
  // glitch data.
  if (category == kCategoryBus) {
    if (glitch)
      strategies_[c] = std::make_unique<cDispBusModeGlitchDigital>(scope_);
    else
      strategies_[c] = std::make_unique<cDispBusModeDigital>(scope_);
  } else if (style_ == kDigitalStylePoints) {
    strategies_[c] = std::make_unique<cDispPointsDigital>(scope_);
  } else if (!IsExplicitKind(scope_->GetKind(-1)) && glitch) {
    strategies_[c] = std::make_unique<cDispGlitchDigital>(scope_);
  } else {
    strategies_[c] = std::make_unique<cDispNormalDigital>(scope_);
  }
  // The glitch answer may be passed on as it is, since CreateIteratorFor looks at the explicit
  // kinds first and ignores it for them.
  CreateIteratorFor(glitch);
}

void cDigitalSignalDisplay::CreateIterator() {
  // The kind is tested first, which spares explicit kinds the fetch inside IsGlitchData.
  CreateIteratorFor(!IsExplicitKind(scope_->GetKind(-1)) && IsGlitchData());
}

void cDigitalSignalDisplay::CreateIteratorFor(bool glitch) {
  CountIterator();
  std::unique_ptr<cDisplayIterator> it;
  if (IsExplicitKind(scope_->GetKind(-1))) {
    if (scope_->TestSignalFlags(kSignalDisplayDigitalValued, -1))
      it = std::make_unique<cExplClockRecoveryDisplayIterator>(scope_);
    else
      it = std::make_unique<cExplDigitalDisplayIterator>(scope_);
  } else if (glitch) {
    it = std::make_unique<cGlitchDigitalDisplayIterator>(scope_);
  } else {
    it = std::make_unique<cImplDigitalDisplayIterator>(scope_);
  }
  (Context() == 1 ? iterator1_ : iterator_) = std::move(it);
}

// Finds the rows between which the signal can lie, then narrows them to one level if all samples
// near x agree. A bus keeps the full band.
int32_t cDigitalSignalDisplay::HitTest(int32_t x, int32_t y, int32_t, int32_t* markerHit) {
  const int32_t c = Context();
  const cWindowSig* ws = scope_->GetWindowSig(c);
  cSignalBufferMgr* mgr = scope_->GetBufferMgr();
  int32_t opening = 0;
  if (HitTestOpening(scope_, c, ws, mgr, y, markerHit, &opening)) return opening;
  int32_t top, bottom;
  if (scope_->TestSignalFlags(kSignalDisplayDigitalValued, -1)) {
    top = ValueToY(10, c);
    bottom = ValueToY(-10, c);
  } else {
    top = static_cast<int32_t>(ws->rowOfLastCode);
    bottom = static_cast<int32_t>(ws->rowOfFirstCode + 1);
  }
  // Rejects a pointer far from the trace before any samples are fetched; the same test is repeated
  // once the band has been narrowed.
  if (y < top - 5 || y > bottom + 5) return kNoHit;
  if (scope_->GetCategory() != kCategoryBus) {
    mgr->SetOwner(scope_);
    const int32_t mask = DigitalBitMask(scope_);
    const sXWindow& xw = ws->X();
    int32_t level = -1;  // 1 all high, 0 all low, -1 mixed
    if (xw.status == kWindowNothingInside) {
      auto* it = dynamic_cast<cDigitalDisplayIterator*>(GetIterator());
      // With no sample inside the window the level comes from the nearest point on the left, or
      // from the right one if there is none.
      const sDigitalPoint* e = it ? it->LeftEdge() : nullptr;
      if (e == nullptr && it != nullptr) e = it->RightEdge();
      if (e != nullptr) level = e->value != 0 ? 1 : 0;
    } else {
      const double pps = xw.attribute.pixelsPerSample;
      if (!(pps > 0.0)) return kNoHit;
      const double s = 1.0 / pps;
      if (s > 32767.0) return kNoHit;
      // Ten columns' worth of samples, or 10 when there is no more than one sample per column. At
      // four samples per column, with x 300 and xFirst 100, e is 40 and the search runs from 1200
      // - 400 - 40 + 1 = 761 to 841.
      const int64_t e = s > 1 ? std::llround(10 * s) : 10;
      const int64_t g = std::max<int64_t>(
          std::llround(s * x) - std::llround(s * xw.attribute.xFirst) - e + 1, 0);
      const sSignalDataDesc* d = mgr->FetchType3(xw.attribute.first, xw.attribute.last, kCountAllPoints);
      if (d == nullptr || d->data == nullptr || d->count <= 0) return kNoHit;
      const auto* words = static_cast<const uint16_t*>(d->data);
      bool high = false, low = false;
      for (int64_t k = g; k <= g + 2 * e && k < d->count; ++k)
        ((words[k] & mask) ? high : low) = true;
      // Samples of both levels, or no samples at all, leave the level mixed, and both rows stay
      // hittable along with those between.
      if (high != low) level = high ? 1 : 0;
    }
    // At a steady level only one line is drawn, so the band shrinks to that row.
    if (level == 1) bottom = top;
    if (level == 0) top = bottom;
  }
  if (y < top - 5 || y > bottom + 5) return kNoHit;
  return std::max(y - top + 5, bottom - y + 5);
}

// ---- histogram

namespace {
constexpr int64_t kLargestBinCount = 0x78000000;
constexpr int64_t kOverflowedBin = 0x7E000000;
constexpr int32_t kLogarithmicScale = 1;
constexpr int32_t kSignalDisplayThirdContext = 2;
}  // namespace

void cHistogramSignalDisplay::CreateStrategy() {
  if (!NeedsNewStrategy()) return;
  if (scope_->GetKind(-1) == kKindValueHistogram)
    strategies_[0] = std::make_unique<cDispVertHistogram>(scope_);
  else
    strategies_[0] = std::make_unique<cDispHorzHistogram>(scope_);
}

// Converts a bin's count into a screen row, on a linear or logarithmic scale, and keeps the row
// between the window's first and last code rows. Without window data the answer is -1.
int32_t cHistogramSignalDisplay::BinToY(int32_t count, int32_t context) {
  const cWindowSig* ws = scope_->GetWindowSig(context);
  if (ws == nullptr) return -1;
  int64_t x = count;
  // Counts above 0x78000000 are not used as they are: those below 0x7E000000 are taken as 0, and
  // the rest as 0x78000000.
  if (x > kLargestBinCount) x = x < kOverflowedBin ? 0 : kLargestBinCount;
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(scope_->GetId());
  const double first = ws->firstCode;
  double v;
  if (r != nullptr && r->verticalScaleMode == kLogarithmicScale &&
      scope_->GetLastIndex(kSignalDisplayThirdContext) + 1 > 1) {
    // Zero has no logarithm, so an empty bin gets the same value as a count of 1. With logOffset 1
    // and a scale factor of 100, a count of 1000 gives d 2 and t 200.
    const double d = x <= 0 ? -ws->logOffset : std::log10(static_cast<double>(x)) - ws->logOffset;
    const double t = std::trunc(d * ws->logScaleFactor);
    // A count below the offset would give a negative height, so it is put at zero height before
    // the window's first code is taken off.
    v = t < 0 ? -first : t - first;
  } else {
    v = static_cast<double>(x) - first;
  }
  const double r0 = ws->rowOfFirstCode, r1 = ws->rowOfLastCode;
  double row = std::trunc(v * ws->pixelsPerCode + r0 + 0.5);
  // The two branches clamp in opposite order: for kind 5 the row of the first code is the smaller
  // one, for the others it is the larger one.
  if (scope_->GetKind(-1) == kKindValueHistogram) {
    row = std::min(std::max(row, r0), r1);
  } else {
    row = std::min(std::max(row, r1), r0);
  }
  return static_cast<int32_t>(row);
}

// ---- colour grade

namespace {
constexpr const char* kLegendWindow = "Color Grade";
constexpr int32_t kLegendWarningRow = 0;
constexpr int32_t kLegendFromRow = 2;
constexpr int32_t kLegendToRow = 3;
constexpr int32_t kLegendWidth = 91;
constexpr int32_t kLegendFirstColumn = 81;
constexpr int32_t kLegendColumnStep = 12;
constexpr const char* kSaturated = "Color grade is saturated";
}  // namespace

void cColorGradeSignalDisplay::CreateStrategy() {
  if (!NeedsNewStrategy()) return;
  strategies_[0] = std::make_unique<cDispColorGrade>(scope_);
}

void cColorGradeSignalDisplay::BeforeStrategyDraw() {
  if (scope_->GetKind(-1) == kSignalDisplayKindDatabase) DrawColorGradeLegend();
  // Noted for HasUndrawnContent, which compares these two counts with the database's current ones.
  if (const auto* db = dynamic_cast<const cDatabaseSignal*>(scope_)) {
    drawnRecords_ = db->GetAcquiredDataCount();
    drawnLargest_ = db->LargestCount();
  }
}

// Lets Draw notice new records in the database even when no change bit is set for them.
bool cColorGradeSignalDisplay::HasUndrawnContent() const {
  const auto* db = dynamic_cast<const cDatabaseSignal*>(scope_);
  return db != nullptr &&
         (db->GetAcquiredDataCount() != drawnRecords_ || db->LargestCount() != drawnLargest_);
}

void cColorGradeSignalDisplay::DrawColorGradeLegend() {
  auto* db = dynamic_cast<cDatabaseSignal*>(scope_);
  if (db == nullptr) return;
  const uint32_t c = db->LargestCount();
  // Comes before the panel is looked up, so the levels are up to date even when there is no legend
  // window.
  BuildColorGradeLevels(c);
  sTextWin* panel = FindTextWin(kLegendWindow);
  if (panel == nullptr) return;
  // A smaller maximum prints shorter numbers, which would leave old digits standing, so the rows
  // are cleared first.
  if (static_cast<int64_t>(c) < rememberedMaximum_) {
    for (int32_t row : {kLegendWarningRow, kLegendFromRow, kLegendToRow}) ClearTextWinRow(panel, row);
  }
  const sDataFormat* f = scope_->GetDataFormat(-1);
  if (f != nullptr && static_cast<int64_t>(c) == f->reserved[3]) {
    SetTextWinHighlight(panel, 1);
    // Centres the text: its 24 characters in a width of 91 start at column 33.
    PrintTextWinAt(panel, kLegendWarningRow,
                   (kLegendWidth - static_cast<int32_t>(std::strlen(kSaturated))) / 2, kSaturated);
    SetTextWinHighlight(panel, 0);
  }
  const sColorGradeLevels& t = ColorGradeLevels();
  int64_t remembered = c;
  int32_t column = kLegendFirstColumn;
  // Goes from the highest level down while the column moves left, so the top level stands at 81,
  // the next at 69, then 57.
  for (int32_t level = sColorGradeLevels::kLevels - 1; level >= 1; --level, column -= kLegendColumnStep) {
    const uint32_t boundary = t.threshold[level];
    // A threshold of 0 means a level without a range: it prints nothing, but its column is still
    // passed over.
    if (boundary == 0) {
      remembered = -1;
      continue;
    }
    // Each range begins one above the level below it: thresholds of 10 and 20 print 11 over 20.
    const std::string from = std::to_string(t.threshold[level - 1] + 1) + " -";
    PrintTextWinAt(panel, kLegendFromRow, column, from.c_str());
    PrintTextWinAt(panel, kLegendToRow, column, std::to_string(boundary).c_str());
  }
  rememberedMaximum_ = remembered;
}

// ---- mask folding

cMaskFoldingSignalDisplay::cMaskFoldingSignalDisplay(cScopeSignal* signal)
    : cWaveformSignalDisplay(signal) {
  // The inner display supplies the tables and iterators for the same signal; this object adds only
  // the folding strategy.
  if (signal->TestSignalFlags(kSignalDisplayDigitalValued, -1))
    inner_ = std::make_unique<cDigitalSignalDisplay>(signal);
  else
    inner_ = std::make_unique<cAnalogSignalDisplay>(signal);
}
cMaskFoldingSignalDisplay::~cMaskFoldingSignalDisplay() = default;

void cMaskFoldingSignalDisplay::CreateStrategy() {
  if (!NeedsNewStrategy()) return;
  strategies_[Context()] = std::make_unique<cDispMaskFolding>(scope_);
  CreateIterator();
}

void cMaskFoldingSignalDisplay::CreateIterator() { inner_->CreateIterator(); }
// This object fills no tables_ of its own, so the base version would find none and do nothing.
void cMaskFoldingSignalDisplay::RefreshLookUp() { inner_->RefreshLookUp(); }
const sDisplayLookupTable* cMaskFoldingSignalDisplay::GetLookUp() { return inner_->GetLookUp(); }
int16_t cMaskFoldingSignalDisplay::ValueToY(int16_t code, int32_t context) {
  return inner_->ValueToY(code, context);
}
cDisplayIterator* cMaskFoldingSignalDisplay::GetPrimaryIterator() { return inner_->GetPrimaryIterator(); }
cDisplayIterator* cMaskFoldingSignalDisplay::GetIterator() { return inner_->GetIterator(); }
void cMaskFoldingSignalDisplay::RestartPoints() { inner_->RestartPoints(); }
bool cMaskFoldingSignalDisplay::NextPoint(int32_t* column, int32_t* row) {
  return inner_->NextPoint(column, row);
}
int32_t cMaskFoldingSignalDisplay::NextPoints(sPlotPoint* points, int32_t capacity) {
  return inner_->NextPoints(points, capacity);
}

int32_t cMaskFoldingSignalDisplay::LookUpCodeMask() {
  constexpr int32_t kAllCodeBits = 0xFFFF;
  // Has to ask the inner display, as this object's own CodeShift would answer -1.
  const int32_t shift = inner_->CodeShift();
  // Starts from sixteen set bits: a shift of 4 gives 0xFFFF0, and without a table all sixteen bits
  // stay set.
  return shift < 0 ? kAllCodeBits : static_cast<int32_t>(static_cast<uint32_t>(kAllCodeBits) << shift);
}

// ---- factory

std::unique_ptr<cSignalDisplay> cWaveformSignalDisplayFactory::Create(cBaseSignal* signal) {
  auto* s = dynamic_cast<cScopeSignal*>(signal);
  // A signal that is not a scope signal still gets a display object, the plain base one, so
  // callers need no null test.
  if (s == nullptr) return std::make_unique<cSignalDisplay>(signal);
  // Read once, at creation: a display that already exists keeps its class when folding is switched
  // on or off.
  const bool folding = MaskFoldingNeighbours().MaskFoldingOn();
  const bool digitalValued = s->TestSignalFlags(kSignalDisplayDigitalValued, -1);
  const int32_t kind = s->GetKind(-1);
  const int32_t index = s->GetIndexInCategory();
  switch (s->GetCategory()) {
    case kCategoryAnalog:
      if (folding) return std::make_unique<cMaskFoldingSignalDisplay>(s);
      return std::make_unique<cAnalogSignalDisplay>(s);
    case kCategoryMemory: {
      // The histogram kinds are tested before folding, so a memory that holds a histogram is not
      // folded.
      if (kind == kKindValueHistogram || kind == kKindTimeHistogram)
        return std::make_unique<cHistogramSignalDisplay>(s);
      std::unique_ptr<cWaveformSignalDisplay> d;
      if (folding)
        d = std::make_unique<cMaskFoldingSignalDisplay>(s);
      else if (digitalValued)
        d = std::make_unique<cDigitalSignalDisplay>(s);
      else
        d = std::make_unique<cAnalogSignalDisplay>(s);
      // No record comes to redraw a memory's plane: a change of its scales or data erases the
      // trace it drew before the new one is drawn.
      d->SetEraseOnChange(1);
      return d;
    }
    case kCategoryFunction:
      // Functions 2 to 4 never fold.
      if (folding && (index == 0 || index >= 4)) return std::make_unique<cMaskFoldingSignalDisplay>(s);
      // Functions with index 1 to 3 arrive here even while folding is on.
      if (digitalValued) return std::make_unique<cDigitalSignalDisplay>(s);
      return std::make_unique<cAnalogSignalDisplay>(s);
    case kCategoryHistogram:
      return std::make_unique<cHistogramSignalDisplay>(s);
    case kCategoryDatabase:
      return std::make_unique<cColorGradeSignalDisplay>(s);
    case kCategoryDigital:
    case kCategoryBus:
      return std::make_unique<cDigitalSignalDisplay>(s);
    default:
      // The digital marker and the serial trigger draw nothing of their own.
      return std::make_unique<cSignalDisplay>(signal);
  }
}
