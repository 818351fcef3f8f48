/*
 * Draws an analog trace from its normal points, its peak pairs or both, with the peaks usually
 * dimmed. MakeTaviStrategy picks the class for a mode; its DrawDots or DrawVectors then walks the
 * signal's normal iterator and peak iterators made for that one drawing. Where dim and bright must
 * be told apart by column, lines are rasterised by sLineRunStepper into cColumnSpans, one row span
 * a column, and come out again as vertical lines. The two span buffers are shared by the strategy
 * objects, so a drawing resets them first and two drawings must not overlap.
 */
#include "display/tavi_strategies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/display_debug_settings.h"
#include "display/display_iterators.h"
#include "display/screen_coords.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/window_sig.h"

namespace {

// An edge row with this value means there is no row to draw to, so the line to that edge is left
// out.
constexpr int32_t kNoRow = -999;

// Spans that share a single row already overlap: 10..20 and 20..30 do, 10..20 and 21..30 do not.
bool Overlap(const sRowSpan& a, const sRowSpan& b) {
  return !a.Empty() && !b.Empty() && !(a.high < b.low || b.high < a.low);
}

// The columns of the waveform area the spans must cover.
int32_t SpanColumns(const sScreenRect& r) { return std::max<int32_t>(r.right, 0) + 1; }

// One buffer for all strategy objects, which saves an allocation a drawing; its content holds only
// from a caller's Reset to the end of that drawing.
cColumnSpans& BrightSpans() {
  static cColumnSpans s;
  return s;
}
cColumnSpans& DimSpans() {
  static cColumnSpans s;
  return s;
}

// Takes the result of At directly: null for a column outside the area, and an empty span, both
// draw nothing.
void DrawSpan(cBaseDrawPrimitives& p, int32_t x, const sRowSpan* s) {
  if (s != nullptr && !s->Empty()) p.VLine(x, s->low, s->high);
}

}  // namespace

// ---- rasterising

void sLineRunStepper::Init(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // A line at exactly 45 degrees counts as steep. The walk goes towards the larger column (flat)
  // or row (steep) whatever the order of the arguments, so the end left out is the one with the
  // larger value, which may be x0, y0. A line of one point yields no run.
  const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  flat = dy < dx;
  if (flat) {
    const bool forward = x0 <= x1;
    x = forward ? x0 : x1;
    y = forward ? y0 : y1;
    const int32_t otherY = forward ? y1 : y0;
    end = std::max(x0, x1);
    // The usual integer midpoint error, doubled to avoid fractions. From 0,0 to 4,2 it starts at 0
    // with increments 4 and -4, and columns 0 to 3 get rows 0, 1, 1, 2.
    error = 2 * dy - dx;
    twoMinor = 2 * dy;
    twoMinorMajor = 2 * (dy - dx);
    step = otherY > y ? 1 : -1;
  } else {
    const bool forward = y0 <= y1;
    x = forward ? x0 : x1;
    y = forward ? y0 : y1;
    const int32_t otherX = forward ? x1 : x0;
    end = std::max(y0, y1);
    error = 2 * dx - dy;
    twoMinor = 2 * dx;
    twoMinorMajor = 2 * (dx - dy);
    step = otherX > x ? 1 : -1;
  }
}

bool sLineRunStepper::NextRun(int32_t* column, int32_t* a, int32_t* b) {
  if (flat) {
    if (x >= end) return false;
    *column = x;
    *a = *b = y;
    ++x;
    if (error < 0) {
      error += twoMinor;
    } else {
      error += twoMinorMajor;
      y += step;
    }
    return true;
  }
  if (y >= end) return false;
  *column = x;
  *a = y;
  // Collects rows until the line steps sideways or ends. From 0,0 to 2,5 the error starts at -1
  // and the runs are column 0 rows 0..1, column 1 rows 2..3 and column 2 row 4; row 5 is the end
  // and stays out.
  for (;;) {
    ++y;
    if (error < 0) {
      error += twoMinor;
      if (y < end) continue;
      *b = y - 1;
      return true;
    }
    error += twoMinorMajor;
    x += step;
    *b = y - 1;
    return true;
  }
}

// Leaves each column with an empty span, so nothing of an earlier drawing remains; a negative
// count gives no columns.
void cColumnSpans::Reset(int32_t columns) {
  spans_.assign(static_cast<size_t>(std::max(columns, 0)), sRowSpan());
}

// The end with the larger column or row is not widened, so callers that need both ends set those
// spans themselves first.
void RasteriseInto(cColumnSpans& spans, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  sLineRunStepper line;
  line.Init(x0, y0, x1, y1);
  int32_t x = 0, a = 0, b = 0;
  while (line.NextRun(&x, &a, &b)) spans.Widen(x, a, b);
}

void CreditJoin(int32_t a, int32_t b, sRowSpan* spanOfA, sRowSpan* spanOfB) {
  // Rows 10 and 14 give 10..11 to the lower end and 12..14 to the higher; rows 10 and 13 give
  // 10..11 and 12..13.
  const int32_t lo = std::min(a, b), hi = std::max(a, b), d = hi - lo, h = d / 2;
  const bool even = d % 2 == 0;
  sRowSpan* lower = a <= b ? spanOfA : spanOfB;  // the end with the lower row number
  sRowSpan* higher = a <= b ? spanOfB : spanOfA;
  const int32_t upperEnd = even ? lo + h - 1 : lo + h;
  // With equal rows upperEnd is lo - 1; without the test Widen would add that row, which is not on
  // the line. The one row then goes to b's span alone.
  if (lower != nullptr && upperEnd >= lo) lower->Widen(lo, upperEnd);
  if (higher != nullptr) higher->Widen(even ? lo + h : lo + h + 1, hi);
}

// ---- base

cDispTaviAnalog::cDispTaviAnalog(cScopeSignal* signal)
    : cDispNormalAnalog(signal), threshold_(static_cast<uint8_t>(g_DisplayDebug.taviThreshold)) {}

void cDispTaviAnalog::NormalDots(cBaseDrawPrimitives& p) {
  if (cAnalogDisplayIterator* it = Iterator()) DrawPointDots(*it, p);
}

void cDispTaviAnalog::NormalVectors(cBaseDrawPrimitives& p) {
  if (cAnalogDisplayIterator* it = Iterator()) DrawColumnVectors(*it, p, rect_);
}

void cDispTaviAnalog::DrawBetweenSamples(cBaseDrawPrimitives& p) {
  // The envelope goes first so that the full-intensity line is drawn over it.
  p.SetDim(1);
  FillBetweenSamplesEnvelope(p);
  p.SetDim(0);
  if (cAnalogDisplayIterator* it = Iterator()) DrawEdgeToEdgeLine(*it, p, rect_);
}

void cDispTaviAnalog::FillBetweenSamplesEnvelope(cBaseDrawPrimitives& p) {
  const cWindowSig* ws = signal_ ? signal_->GetWindowSig(signal_->GetCurrentContext()) : nullptr;
  cSignalBufferMgr* mgr = signal_ ? signal_->GetBufferMgr() : nullptr;
  if (ws == nullptr || mgr == nullptr) return;
  const sXWindowBlock& b = ws->X().attribute;
  const sSignalDataDesc* d = mgr->FetchType0(b.first, b.last, kCountAllPoints, 1);
  // Two pairs are needed, one for the sample on either side of the window: values 0 and 1 belong
  // to the first, 2 and 3 to the last.
  if (d == nullptr || d->data == nullptr || d->count < 2) return;
  const auto* pairs = static_cast<const int16_t*>(d->data);
  const double tF = signal_->IndexToX(b.first, kContextCurrent);
  const double tL = signal_->IndexToX(b.last, kContextCurrent);
  // The row at a window edge on the line through value k of both pairs. InterpolateAt gives the
  // mean when the guard is not strictly between the samples: rows 10 and 20 give 15. The clamp
  // keeps steep lines inside the grid.
  auto at = [&](int32_t k, double guard) {
    const int32_t y = static_cast<int32_t>(std::trunc(InterpolateAt(tF, pairs[k], tL, pairs[2 + k], guard)));
    return std::clamp<int32_t>(y, rect_.top, rect_.bottom);
  };
  const int32_t a = at(0, b.leftGuard), bb = at(0, b.rightGuard);
  const int32_t c = at(1, b.leftGuard), dd = at(1, b.rightGuard);
  cColumnSpans& spans = DimSpans();
  spans.Reset(SpanColumns(rect_));
  RasteriseInto(spans, rect_.left, a, rect_.right, bb);
  RasteriseInto(spans, rect_.left, c, rect_.right, dd);
  // Stops before the right column, which a flat line never reaches.
  for (int32_t x = rect_.left; x < rect_.right; ++x) DrawSpan(p, x, spans.At(x));
}

// ---- "None"

void cDispJustLFDTaviAnalog::DrawDots(cBaseDrawPrimitives& p) {
  p.SetDim(0);
  NormalDots(p);
}
void cDispJustLFDTaviAnalog::DrawVectors(cBaseDrawPrimitives& p) {
  p.SetDim(0);
  NormalVectors(p);
}

// ---- "Just Peak Data"

void cDispJustPeakTaviAnalog::DrawDots(cBaseDrawPrimitives& p) {
  p.SetDim(0);
  cPeakDisplayIterator peaks(signal_);
  peaks.Seek();
  // Two passes, first values bright and second values dimmed, so the intensity changes once and
  // not at each point; the second pass needs its own Seek.
  if (g_DisplayDebug.twoColours) {
    while (const sPeakPoint* pt = peaks.Next()) p.Pixel(pt->x, pt->first);
    p.SetDim(1);
    peaks.Seek();
    while (const sPeakPoint* pt = peaks.Next()) p.Pixel(pt->x, pt->second);
    return;
  }
  while (const sPeakPoint* pt = peaks.Next()) {
    p.Pixel(pt->x, pt->first);
    p.Pixel(pt->x, pt->second);
  }
}

void cDispJustPeakTaviAnalog::DrawVectors(cBaseDrawPrimitives& p) {
  p.SetDim(0);
  cPeakDisplayColumnIterator columns(signal_);
  columns.Seek();
  const sPeakColumn* c = columns.Next();
  if (c == nullptr) return;
  // Joins low ends to low ends and high ends to high ends, as two outlines with no vertical bar
  // between them. A single column therefore draws nothing.
  sPeakColumn previous = *c;
  while ((c = columns.Next()) != nullptr) {
    p.Line(previous.x, previous.low, c->x, c->low);
    p.Line(previous.x, previous.high, c->x, c->high);
    previous = *c;
  }
}

// ---- "Dim Peaks (2)"

namespace {
// Runs before the normal trace, which then lies on top, and returns with full intensity set for
// it.
void DimPeakEnds(cScopeSignal* s, cBaseDrawPrimitives& p) {
  p.SetDim(1);
  cPeakDisplayColumnIterator columns(s);
  columns.Seek();
  while (const sPeakColumn* c = columns.Next()) {
    p.Pixel(c->x, c->low);
    p.Pixel(c->x, c->high);
  }
  p.SetDim(0);
}
}  // namespace

void cDispDimPeaks2TaviAnalog::DrawDots(cBaseDrawPrimitives& p) {
  DimPeakEnds(signal_, p);
  NormalDots(p);
}
void cDispDimPeaks2TaviAnalog::DrawVectors(cBaseDrawPrimitives& p) {
  DimPeakEnds(signal_, p);
  NormalVectors(p);
}

// ---- "Dim Peaks (1)"

void cDispDimPeaks1TaviAnalog::DrawDots(cBaseDrawPrimitives& p) {
  p.SetDim(1);
  cPeakDisplayIterator peaks(signal_);
  peaks.Seek();
  while (const sPeakPoint* pt = peaks.Next()) {
    p.Pixel(pt->x, pt->second);
    p.Pixel(pt->x, pt->first);
  }
  p.SetDim(0);
  NormalDots(p);
}

void cDispDimPeaks1TaviAnalog::DrawVectors(cBaseDrawPrimitives& p) {
  const cWindowSig* ws = signal_ ? signal_->GetWindowSig(signal_->GetCurrentContext()) : nullptr;
  if (ws == nullptr) return;
  const sXWindow& x = ws->X();
  // Above one column a sample there are gaps between samples to bridge, so 2.5 takes the expanded
  // way while 1.0 and 0.4 take the compressed one. A zero scale is expanded only when the window
  // holds a single sample.
  const double pps = x.current.pixelsPerSample;
  if (pps > 1.0 || (pps == 0.0 && x.attribute.first == x.attribute.last))
    ExpandedVectors(p);
  else
    CompressedVectors(p);
}

namespace {

// Keeps the bright span of every column the normal walk draws, with the rows of its join and
// edge lines credited to the columns at their ends.
struct sBrightWatch {
  // A reference, so copies of the watch handed to the walk still write to the caller's spans.
  cColumnSpans& bright;
  int32_t firstColumn = INT32_MIN;
  int32_t lastColumn = INT32_MIN;
  // Replaces the span, whereas Join widens it: a column must be reported before the joins that
  // touch it, or their rows are lost.
  void Column(int32_t x, int32_t hi, int32_t lo) {
    bright.Set(x, hi, lo);
    if (firstColumn == INT32_MIN) firstColumn = x;
    lastColumn = x;
  }
  void Join(int32_t x0, int32_t y0, int32_t, int32_t y1) {
    // The far half of the join goes to the column right after x0; At gives null beyond the area
    // and CreditJoin skips it.
    CreditJoin(y0, y1, bright.At(x0), bright.At(x0 + 1));
  }
  void LeftEdge(int32_t left, int32_t e, int32_t, int32_t) {
    // Widens when the edge column already holds the first column's span, which Set would wipe out.
    // This needs the columns to have been reported before.
    if (left == firstColumn)
      bright.Widen(left, e, e);
    else
      bright.Set(left, e, e);
  }
  void RightEdge(int32_t last, int32_t y, int32_t right, int32_t e) {
    if (right == lastColumn)
      bright.Widen(right, e, e);
    else
      bright.Set(right, e, e);
    CreditJoin(y, e, bright.At(last), bright.At(last + 1));
  }
};

}  // namespace

void cDispDimPeaks1TaviAnalog::CompressedVectors(cBaseDrawPrimitives& p) {
  cAnalogDisplayIterator* it = Iterator();
  if (it == nullptr) return;
  cColumnSpans& bright = BrightSpans();
  bright.Reset(SpanColumns(rect_));
  p.SetDim(0);
  // The bright walk must finish before the peaks are drawn, since they are cut against the spans
  // it leaves behind.
  DrawColumnVectors(*it, p, rect_, sBrightWatch{bright});
  p.SetDim(1);
  cPeakDisplayColumnIterator columns(signal_);
  columns.Seek();
  while (const sPeakColumn* c = columns.Next())
    if (const sRowSpan* s = bright.At(c->x)) DrawPeakBeyondBright(p, c->x, c->high, c->low, *s);
}

void DrawPeakBeyondBright(cBaseDrawPrimitives& p, int32_t x, int32_t high, int32_t low,
                          const sRowSpan& bright) {
  if (bright.Empty()) {
    p.VLine(x, low, high);
    return;
  }
  // Peak 90..130 around bright 100..120 draws 121..130 and 90..99; a peak within the bright span
  // draws nothing. A peak wholly to one side is carried on to the bright span: 90..95 draws
  // 90..99.
  if (bright.high < high) p.VLine(x, bright.high + 1, high);
  if (low < bright.low) p.VLine(x, low, bright.low - 1);
}

void cDispDimPeaks1TaviAnalog::ExpandedVectors(cBaseDrawPrimitives& p) {
  cAnalogDisplayIterator* it = Iterator();
  if (it == nullptr) return;
  cColumnSpans& dim = DimSpans();
  cColumnSpans& bright = BrightSpans();
  dim.Reset(SpanColumns(rect_));
  bright.Reset(SpanColumns(rect_));
  cPeakDisplayColumnIterator columns(signal_);
  columns.Seek();
  // Peak columns and normal points are walked in step, one point a column, and the point's row is
  // placed at the peak's column. If either walk is empty nothing is drawn.
  const sPeakColumn* c = columns.Next();
  const sDisplayPoint* n = it->Next();
  if (c == nullptr || n == nullptr) return;
  int32_t xp = c->x, prevHigh = c->high, prevLow = c->low, prevRow = n->y;
  bright.Set(xp, prevRow, prevRow);
  const int32_t top = rect_.top, bottom = rect_.bottom;
  auto clearBetween = [&](cColumnSpans& s, int32_t from, int32_t to) {
    // An inverted span counts as empty, and the first Widen with a row of the grid replaces both
    // limits: 0 and 400 widened by 120..130 become 130 and 120.
    for (int32_t k = from + 1; k < to; ++k) s.Set(k, top, bottom);
  };
  // The dimmed envelope between two columns, and the bright line between their normal rows.
  auto dimSegment = [&](int32_t x0, int32_t h0, int32_t l0, int32_t x1, int32_t h1, int32_t l1) {
    clearBetween(dim, x0, x1);
    // Both ends are set before rasterising because the line leaves one of them out.
    dim.Set(x0, h0, l0);
    dim.Set(x1, h1, l1);
    RasteriseInto(dim, x0, l0, x1, l1);
    RasteriseInto(dim, x0, h0, x1, h1);
    p.SetDim(1);
    for (int32_t k = x0 + 1; k <= x1; ++k) DrawSpan(p, k, dim.At(k));
    const sRowSpan* d0 = dim.At(x0);
    const sRowSpan* b0 = bright.At(x0);
    // Column x0 was already drawn by the segment before, bright rows included. It is dimmed again
    // only when the spans share no row, so bright rows are not redrawn dim.
    if (d0 != nullptr && b0 != nullptr && !Overlap(*d0, *b0)) DrawSpan(p, x0, d0);
  };
  if (columns.HasDataLeft() && xp > rect_.left)
    dimSegment(rect_.left, columns.LeftEdgeHigh(), columns.LeftEdgeLow(), xp, prevHigh, prevLow);
  if (it->HasDataLeft() && xp > rect_.left) {
    const int32_t e = it->LeftEdgeY();
    p.SetDim(0);
    if (e != kNoRow) p.Line(rect_.left, e, xp, prevRow);
  }
  bool joined = false;
  // Ends as soon as either walk runs out, so surplus columns or points are not drawn.
  while ((c = columns.Next()) != nullptr && (n = it->Next()) != nullptr) {
    const int32_t x = c->x;
    dimSegment(xp, prevHigh, prevLow, x, c->high, c->low);
    // Follows dimSegment, which still needs the bright span that the previous segment left at xp.
    clearBetween(bright, xp, x);
    bright.Set(xp, prevRow, prevRow);
    bright.Set(x, n->y, n->y);
    RasteriseInto(bright, xp, prevRow, x, n->y);
    p.SetDim(0);
    for (int32_t k = xp; k <= x; ++k) DrawSpan(p, k, bright.At(k));
    joined = true;
    xp = x;
    prevHigh = c->high;
    prevLow = c->low;
    prevRow = n->y;
  }
  if (columns.HasDataRight() && xp < rect_.right)
    dimSegment(xp, prevHigh, prevLow, rect_.right, columns.RightEdgeHigh(), columns.RightEdgeLow());
  p.SetDim(0);
  // A lone point has no segment to show it, so it is drawn as a pixel.
  if (!joined || (it->HasDataRight() && xp < rect_.right)) p.Pixel(xp, prevRow);
  if (it->HasDataRight() && xp < rect_.right) {
    const int32_t e = it->RightEdgeY();
    if (e != kNoRow) p.Line(xp, prevRow, rect_.right, e);
  }
}

// The result is never null, since an unknown mode also gets a strategy; the caller owns it.
std::unique_ptr<cDispTaviAnalog> MakeTaviStrategy(int32_t mode, cScopeSignal* signal) {
  switch (mode) {
    case kTaviNone:
      return std::make_unique<cDispJustLFDTaviAnalog>(signal);
    case kTaviJustPeak:
      return std::make_unique<cDispJustPeakTaviAnalog>(signal);
    case kTaviDimPeaks2:
      return std::make_unique<cDispDimPeaks2TaviAnalog>(signal);
    default:
      return std::make_unique<cDispDimPeaks1TaviAnalog>(signal);
  }
}
