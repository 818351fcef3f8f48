// Where the decoders draw: bit times to columns, the annotation band around the signal's
// reference level, span edges between bits, and the texts, frame lines and bit ticks.
#include <algorithm>
#include <cmath>

#include "analysis/serial/serial_decode.h"
#include "display/scope_graphics.h"
#include "display/screen_coords.h"
#include "display/text_placer.h"
#include "signals/scope_signal.h"
#include "signals/window_sig.h"

namespace {
// Inner bit ticks need 1.8 columns a bit (compared in tenths to stay exact).
constexpr int32_t kTickSpacingTenths = 18;
// A lone bit with no neighbour at all spans this many columns to each side.
constexpr double kLoneBitHalfColumns = 2.0;
// Text insets inside a span: one column from each boundary line, two after a frame's start bar.
constexpr int32_t kTextInset = 1;
constexpr int32_t kTextInsetAfterStart = 2;
}  // namespace

// A graphics object set on the decoder takes precedence over the general one. The result can be
// null, which the callers test before drawing.
cScopeGraphics* cSerialDecode::Graphics() const { return graphics_ ? graphics_ : ScopeGraphics(); }

// The primitives of the signal's plane, started for drawing (the caller's scope ends them).
cBaseDrawPrimitives& cSerialDecode::StartDrawing(cScopeGraphics& g) const {
  cBaseDrawPrimitives& p = g.GetPrimitives(PlaneKindOfSignal(signalId_), signalId_, -1);
  p.StartSignal();
  return p;
}

// Fills the time scale, grid rectangle and band rows that the drawing methods below use, so it has
// to succeed before they run. On false some of these members may already be overwritten, and none
// of them should be relied on.
bool cSerialDecode::SetupScreenMapping() {
  cScopeGraphics* g = Graphics();
  if (signal_ == nullptr || g == nullptr) return false;
  const int32_t context = signal_->GetCurrentContext();
  const cWindowSig* ws = signal_->GetWindowSig(context);
  if (ws == nullptr) return false;
  const sXWindowBlock& x = ws->X().attribute;
  screenStart_ = x.leftEdge;
  screenEnd_ = x.rightEdge;
  timePerPixel_ = x.timePerPixel;
  // TimeToX divides by this value. The negated comparison rejects zero and negative widths.
  if (!std::isfinite(timePerPixel_) || !(timePerPixel_ > 0.0)) return false;
  area_ = GetSignalGridRect(signalId_, context);
  baseLine_ =
      ValueToScreenY(signalId_, context, static_cast<float>(signal_->GetReferenceLevel(context)));
  charHeight_ = g->FontHeight(kFontSmall);
  // Rounds up so that an odd height still fits: a height of 9 gives 5 rows on each side of the
  // baseline, before the margin.
  const int32_t half = (charHeight_ + 1) / 2;
  bandTop_ = baseLine_ - half - kAnnotationBandMargin;
  textTop_ = bandTop_ + charHeight_;
  bandBottom_ = baseLine_ + half + kAnnotationBandMargin;
  return true;
}

// Returns a fractional column that may lie far outside the grid. With the grid at column 100, the
// screen starting at 0 and 2 time units a column, time 50 lands on 125.
double cSerialDecode::TimeToX(double time) const {
  return area_.left + (time - screenStart_) / timePerPixel_;
}

// Inside a frame the edge lies midway between two bits, so neighbouring fields share a boundary.
// The first bit of a frame has no such partner and reaches back half the distance to the next bit
// instead.
double cSerialDecode::LeftEdge(int32_t first) const {
  const double t1 = bits_[first].time;
  const bool hasPrevious = first > 0;
  const double toPrevious = hasPrevious ? (t1 + bits_[first - 1].time) / 2 : 0.0;
  if (first != frameFirst_) return toPrevious;
  if (frameLength_ > 1) {
    const double halfBit = t1 - (bits_[first + 1].time - t1) / 2;
    // Keeps the frame from reaching over the midpoint to the bit before it. With bits at 9, 10 and
    // 12 and the frame starting at 10, half a bit back is 9, but the midpoint 9.5 wins.
    return hasPrevious ? std::max(halfBit, toPrevious) : halfBit;
  }
  if (hasPrevious) return toPrevious;
  // A one-bit frame at the start of the list: as wide to the left as to the right.
  if (first + 1 < count_) return t1 - (bits_[first + 1].time - t1) / 2;
  return t1 - kLoneBitHalfColumns * timePerPixel_;
}

// Mirrors LeftEdge, with the smaller value taken at the end of a frame so that it stays on its own
// side of the midpoint to the next bit.
double cSerialDecode::RightEdge(int32_t last) const {
  const double t2 = bits_[last].time;
  const bool hasNext = last + 1 < count_;
  const double toNext = hasNext ? (t2 + bits_[last + 1].time) / 2 : 0.0;
  if (last != frameLast_) return toNext;
  if (frameLength_ > 1) {
    const double halfBit = t2 + (t2 - bits_[last - 1].time) / 2;
    return hasNext ? std::min(halfBit, toNext) : halfBit;
  }
  if (hasNext) return toNext;
  if (last > 0) return t2 + (t2 - bits_[last - 1].time) / 2;
  return t2 + kLoneBitHalfColumns * timePerPixel_;
}

// Tells through clamped whether the edge was off the grid, which DrawFrame uses to leave out a
// bar. The limits are tested before the cast because converting a double outside the int32_t range
// is undefined. For a grid from 100 to 500, column 500.7 truncates to 500 and counts as inside,
// while 99.9 becomes 99 and is clamped.
int32_t cSerialDecode::EdgeToX(double edge, bool* clamped) const {
  const double x = std::trunc(TimeToX(edge));
  *clamped = true;
  if (!(x >= area_.left)) return area_.left;  // NaN included
  if (x > area_.right) return area_.right;
  *clamped = false;
  return static_cast<int32_t>(x);
}

// Returns true only when the text was drawn. The boundary lines are drawn even if it did not fit,
// and a null text draws just the lines.
bool cSerialDecode::Annotate(const char* text, int32_t first, int32_t last) {
  if (bits_ == nullptr || first < 0 || last >= count_ || first > last) return false;
  bool clamped = false;
  const int32_t left = EdgeToX(LeftEdge(first), &clamped);
  const int32_t right = EdgeToX(RightEdge(last), &clamped);
  cScopeGraphics* g = Graphics();
  // Both edges fall on one column when the span is too narrow or lies wholly off one side of the
  // grid, where both clamp to the same limit.
  if (left == right || g == nullptr) return false;
  sPrimitivesScope p(StartDrawing(*g));
  sTextPlacer placer;
  placer.Init(p.operator->(), g);
  placer.SetRect(area_);
  placer.SetBand(textTop_, bandTop_);
  // The start bar of a frame takes two columns, so text at the first bit begins one column later
  // than elsewhere: for left = 100 it starts at 102 instead of 101.
  const int32_t x0 = left + (first == frameFirst_ ? kTextInsetAfterStart : kTextInset);
  const int32_t x1 = right - (last == frameLast_ ? 0 : kTextInset);
  const bool drawn = text != nullptr && placer.DrawText(x0, x1, text);
  // The lines run from the top of the band to the baseline only, while the frame bars in DrawFrame
  // cover the whole band.
  for (int32_t y = std::max<int32_t>(bandTop_, area_.top);
       y <= std::min<int32_t>(baseLine_, area_.bottom); ++y) {
    p->Pixel(left, y);
    p->Pixel(right, y);
  }
  return drawn;
}

void cSerialDecode::DrawFrame() {
  cScopeGraphics* g = Graphics();
  if (g == nullptr || frameLength_ <= 0) return;
  bool startClamped = false, endClamped = false;
  const int32_t start = EdgeToX(LeftEdge(frameFirst_), &startClamped);
  const int32_t end = EdgeToX(RightEdge(frameLast_), &endClamped);
  // A bar needs both the marker on the bit and an edge inside the grid, so a frame cut off by the
  // record or the screen shows no false start or end.
  const bool startBar = bits_[frameFirst_].marker == kFrameFirstBit && !startClamped;
  const bool endBar = bits_[frameLast_].marker == kFrameLastBit && !endClamped;
  sPrimitivesScope p(StartDrawing(*g));
  for (int32_t y = std::max<int32_t>(bandTop_, area_.top);
       y <= std::min<int32_t>(bandBottom_, area_.bottom); ++y) {
    if (startBar) {
      p->Pixel(start, y);
      // The second column lies towards the inside of the frame, and the test keeps it on the grid.
      if (start != area_.right) p->Pixel(start + 1, y);
    }
    if (endBar) {
      p->Pixel(end, y);
      if (end != area_.left) p->Pixel(end - 1, y);
    }
  }
  if (baseLine_ >= area_.top && baseLine_ <= area_.bottom)
    for (int32_t x = start; x < end; ++x) p->Pixel(x, baseLine_);
}

// Clips the rows only. The column has to be inside the grid already, which DrawBitTicks ensures.
void cSerialDecode::Tick(cBaseDrawPrimitives& p, int32_t x) const {
  for (int32_t y = std::max<int32_t>(baseLine_ - kTickRowsAbove, area_.top);
       y <= std::min<int32_t>(baseLine_ + kTickRowsBelow, area_.bottom); ++y)
    p.Pixel(x, y);
}

void cSerialDecode::DrawBitTicks() {
  cScopeGraphics* g = Graphics();
  if (g == nullptr || frameLength_ <= 0) return;
  const double left = area_.left, right = area_.right;
  const auto clampX = [left, right](double x) {
    // NaN is handled apart because std::clamp would return it unchanged and the later cast to an
    // integer would be undefined.
    return std::isnan(x) ? left : std::clamp(x, left, right);
  };
  const double firstTime = bits_[frameFirst_].time, lastTime = bits_[frameLast_].time;
  const double firstX = clampX(TimeToX(firstTime)), lastX = clampX(TimeToX(lastTime));
  const auto onScreen = [this](double t) { return t > screenStart_ && t < screenEnd_; };
  sPrimitivesScope p(StartDrawing(*g));
  // The first and last bits get their ticks before the spacing test, so they show even when the
  // bits are too dense for the inner ones.
  if (onScreen(firstTime)) Tick(*p.operator->(), static_cast<int32_t>(firstX));
  if (onScreen(lastTime)) Tick(*p.operator->(), static_cast<int32_t>(lastX));
  // Compares the width with the gaps between bits: 11 bits have 10 gaps and need 18 columns. The
  // width is measured after clamping but all bits of the frame count, so a partly visible frame
  // loses its inner ticks sooner.
  if ((lastX - firstX) * 10 < static_cast<double>(kTickSpacingTenths) * (frameLength_ - 1)) return;
  for (int32_t i = frameFirst_ + 1; i < frameLast_; ++i) {
    const double x = TimeToX(bits_[i].time);
    // Inner bits can lie off screen even when the spacing test passes, and a NaN fails this check
    // too.
    if (x >= area_.left && x <= area_.right) Tick(*p.operator->(), static_cast<int32_t>(x));
  }
}
