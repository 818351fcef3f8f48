/*
 * Works out which samples of a signal's record fall inside a window and where they land on the
 * grid, first horizontally, then vertically. SelectStrategies must run first: it picks an X and a
 * Y strategy from a set shared by the window states, and without a strategy the matching update
 * does nothing. UpdateX writes the sample range, columns and time scale into the x window, which
 * several signals may share, while UpdateY writes codes, rows and values into the cWindowSig
 * itself. UpdateFromData later remaps only the current block for a fetched record, and a stored
 * key lets it skip a record with the same geometry.
 */
#include "signals/window_sig.h"

#include <algorithm>
#include <cmath>

#include "core/contract.h"
#include "core/signal_categories.h"
#include "core/startup_trace.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/signal_display.h"
#include "signals/measurement_state.h"

namespace {

cContract<cWindowSigNeighbours> g_windowSigNeighbours;

constexpr double kGuardFraction = 1e-6;  // the guards lie a millionth of the span beyond the edges
// Makes the horizontal span cover three fifths of the grid width in XY display, so 300 of 500
// columns.
constexpr double kVersusWidthFactor = 5.0 / 3.0;
// Taken off the half height of a digital trace, in pixels, so it does not fill its whole share of
// the grid.
constexpr float kDigitalInset = 3.0f;
constexpr float kDigitalMinimumHalfHeight = 1.5f;

bool Finite(double v) { return std::isfinite(v); }

// A signal without a display counts as having vectors off.
bool VectorsOn(cScopeSignal& s) {
  cSignalDisplay* d = s.GetDisplay();
  return d != nullptr && d->VectorsOn();
}

// The measured and the function range of a window over a record of n + 1 samples at
// delta from t0: the whole record, the samples shown, or the measurement limits, by the gating.
void SetMeasureRanges(cWindowSig& ws, int32_t n, double delta, double t0, int32_t kind) {
  // Starts from the whole record, and the gating then narrows it. With on-screen gating the
  // current block must already hold the new first and last, so this runs after the visible range
  // has been found.
  sXWindow& x = ws.X();
  const sXWindowBlock& b = x.current;
  int32_t first = 0, last = n;
  const int32_t gating = WindowSigNeighbours().MeasurementGating();
  if (gating == kGatingOnScreen) {
    first = b.first;
    last = b.last;
  } else if (gating == kGatingBetweenLimits) {
    double low = 0, high = 0;
    WindowSigNeighbours().MeasurementLimits(&low, &high);
    auto clampIndex = [&](double t) {
      const double i = (t - t0) / delta;
      // Written as a negated comparison so that NaN also ends at 0, like times before the record.
      // Other times truncate to the sample at or before them: with t0 0 and delta 2, time 7 gives
      // 3.5 and so index 3.
      if (!(i > 0)) return 0;
      return i > n ? n : static_cast<int32_t>(i);
    };
    first = clampIndex(low);
    last = clampIndex(high);
  }
  // Kinds 2 and 3 also measure the sample just before the range, unless the range already starts
  // at sample 0.
  x.measureFirst = (kind == 2 || kind == 3) && first > 0 ? first - 1 : first;
  x.measureLast = last;
  // Outside whole-record gating the function range takes one extra sample on each side where the
  // record has one. Samples 10 to 20 of a longer record become 9 to 21.
  int32_t ff = gating == kGatingWholeRecord ? 0 : (first > 0 ? first - 1 : first);
  int32_t fl = gating == kGatingWholeRecord ? n : last;
  if (fl < n) ++fl;
  // Never more than the deepest function record.
  const int32_t depth = g_BufferMgrSettings.maxFunctionDepth.load();
  // The sample count is formed in 64 bits so it cannot overflow. The cut is made at the end: a
  // range of 9 to 21 with depth 5 becomes 9 to 13. A depth of zero or less sets no limit.
  if (depth > 0 && int64_t{fl} - ff + 1 > depth) fl = ff + depth - 1;
  x.functionFirst = ff;
  x.functionLast = fl;
}

// Implicitly sampled records (and the geometry the XY strategy shares with it).
class cImplWindowSigX : public cWindowSigStrategyX {
 public:
  // Maps the signal's own record and sets the measurement and function ranges as well. The
  // attribute copy is made even when Run gives up early, so readers have to check the status
  // before trusting the block.
  void Update(cWindowSig& ws) override {
    cScopeSignal& s = *ws.Signal();
    const int32_t c = ws.GetWindowIndex();
    Load(ws, s.GetSampleInterval(c), s.GetSampleOrigin(c), s.GetLastIndex(c));
    sXWindow& x = ws.X();
    // Has to be set before Run, because the search steps both read the status and only change it
    // when something does not fit.
    x.status = kWindowValid;
    Run(ws, true);
    x.attribute = x.current;
  }
  // Maps a fetched record into the current block alone. The status and the attribute block are put
  // back afterwards, and the ranges are not touched, so these go on describing the signal's own
  // record.
  void UpdateFromData(cWindowSig& ws, int32_t lastIndex, double interval, double origin) override {
    sXWindow& x = ws.X();
    const int32_t status = x.status;
    const sXWindowBlock attribute = x.attribute;
    Load(ws, interval, origin, lastIndex);
    x.status = kWindowValid;
    Run(ws, false);
    x.status = status;
    x.attribute = attribute;
  }

 protected:
  // Copies the geometry into the strategy object, which serves many signals. These members
  // therefore describe only the call in progress and must be loaded anew before each Run. Note
  // that n_ is the last index, not the sample count.
  void Load(cWindowSig& ws, double interval, double origin, int32_t lastIndex) {
    cScopeSignal& s = *ws.Signal();
    signal_ = &s;
    rect_ = WindowSigNeighbours().GridRect(ws.SignalId(), ws.GetWindowIndex());
    delta_ = interval;
    t0_ = origin;
    n_ = lastIndex;
    span_ = s.GetHorizontalSpan(ws.GetWindowIndex());
    position_ = s.GetHorizontalStart(ws.GetWindowIndex());
    kind_ = s.GetKind(ws.GetWindowIndex());
  }
  double T(double i) const { return i * delta_ + t0_; }
  virtual double FirstSampleTime() const { return t0_; }
  // The inverse of T, giving a fractional sample index.
  double Index(double t) const { return (t - t0_) / delta_; }
  // Columns are measured from the left guard, not from the left edge, so a sample exactly at the
  // guard falls on the grid's left column.
  double Column(const sXWindowBlock& b, double i) const {
    return rect_.left + (T(i) - b.leftGuard) / b.timePerPixel;
  }
  // Fails (status 3) when the record, the span or the screen cannot be mapped: nothing to draw
  // rather than a division by zero or an endless walk.
  bool Usable(sXWindow& x) const {
    // The negated comparisons also reject NaN. A last index of 0, a record of one sample, is
    // accepted, while an empty record arrives as a negative index and is refused.
    const int32_t width = rect_.right - rect_.left;
    if (n_ < 0 || width <= 0 || !(delta_ > 0.0) || !Finite(delta_) || !Finite(t0_) ||
        !(span_ > 0.0) || !Finite(span_) || !Finite(position_)) {
      x.status = kWindowDataBeyondLow;
      return false;
    }
    return true;
  }
  // Widens the window by half a pixel on each side. With position 0, span 500 and 500 columns, a
  // pixel is 1 wide and the edges are -0.5 and 500.5.
  virtual void ComputeScale(sXWindowBlock& b) {
    b.lastSampleTime = T(n_);
    b.timePerPixel = span_ / (rect_.right - rect_.left);
    b.leftEdge = position_ - b.timePerPixel / 2;
    b.rightEdge = position_ + span_ + b.timePerPixel / 2;
    const double guard = span_ * kGuardFraction;
    // The guard moves an edge away from zero, whichever side it is on. With a span of 500 the
    // shift is 0.0005, so an edge at -0.5 gives -0.5005 and one at 99.5 gives 99.5005.
    b.leftGuard = b.leftEdge < 0 ? b.leftEdge - guard : b.leftEdge + guard;
    b.rightGuard = b.rightEdge < 0 ? b.rightEdge - guard : b.rightEdge + guard;
  }
  // Sets the scale, rejects records wholly outside the window, then finds the first and last
  // sample. FindLast depends on what FindFirst left in the status and the block, so their order is
  // fixed. Every early return leaves the later fields with their previous contents.
  void Run(cWindowSig& ws, bool attributes) {
    sXWindow& x = ws.X();
    sXWindowBlock& b = x.current;
    if (!Usable(x)) return;
    ComputeScale(b);
    const double firstTime = FirstSampleTime();
    if (b.lastSampleTime < b.leftGuard) {
      x.status = kWindowDataBeyondLow;
      return;
    }
    if (b.rightGuard < firstTime) {
      x.status = kWindowDataBeyondHigh;
      return;
    }
    if (!FindFirst(x) || !FindLast(x)) return;
    // With no sample inside, the pair around the window matters only if a line is drawn between
    // them. With vectors off, pixelsPerSample and the ranges keep their former values.
    if (x.status == kWindowNothingInside) {
      if (!VectorsOn(*ws.Signal())) return;
    }
    // A single visible sample has no spacing, and dividing by the index difference would divide by
    // zero.
    b.pixelsPerSample = b.first == b.last ? 0.0 : (b.xLast - b.xFirst) / (b.last - b.first);
    if (attributes) SetRanges(ws);
  }
  // Finds the first sample whose column lies on the grid. When there is none, it stores a
  // provisional neighbour in last for FindLast to turn into a proper pair, and it returns false
  // when the record has no sample on one side of the window.
  bool FindFirst(sXWindow& x) {
    sXWindowBlock& b = x.current;
    // The last pixel column counts in full: with right at 500, a sample at column 500.9 is inside
    // and one at 501 is not.
    const double r1 = rect_.right + 1;
    int64_t i = 0;
    double col = 0;
    if (t0_ < b.leftGuard) {
      // Estimates the index by rounding, and the walks below then correct it. With t0 -10, delta
      // 4, left guard -0.5005, one time unit per pixel and left 0, the index is 2.37 and rounds to
      // 2. That sample lies at column -1.5, so the walk moves on to sample 3 at column 2.5.
      i = static_cast<int64_t>(std::ceil(Index(b.leftGuard) - 0.5));
      col = Column(b, static_cast<double>(i));
      while (col < rect_.left && i <= n_) col = Column(b, static_cast<double>(++i));
      while (col >= r1 && i >= 0) col = Column(b, static_cast<double>(--i));
    } else {
      // The record starts inside or to the right of the window, so sample 0 is the only candidate.
      col = rect_.left + (t0_ - b.leftGuard) / b.timePerPixel;
    }
    // Sample i is still left of the grid although the next one lies past its right side. If there
    // is no next sample, the whole record ends before the window.
    if (col < rect_.left) {
      x.status = kWindowNothingInside;
      b.last = static_cast<int32_t>(i);
      b.first = static_cast<int32_t>(i + 1);
      if (i + 1 > n_) {
        x.status = kWindowDataBeyondLow;
        return false;
      }
    } else if (col >= r1) {
      // Sample i lies right of the grid, so its predecessor is the left neighbour. Only last is
      // stored, as FindLast derives the pair from it, and without a predecessor the data starts
      // beyond the window.
      x.status = kWindowNothingInside;
      b.last = static_cast<int32_t>(i - 1);
      if (i - 1 < 0) {
        x.status = kWindowDataBeyondHigh;
        return false;
      }
    }
    if (x.status == kWindowValid) {
      b.first = static_cast<int32_t>(i);
      b.xFirst = col;
    }
    return true;
  }
  // Searches back from the record's end, or from the right guard if the record goes on beyond it.
  // The column test is the same as in FindFirst, so both ends of the range follow one rule.
  bool FindLast(sXWindow& x) {
    sXWindowBlock& b = x.current;
    if (x.status != kWindowValid) {
      // The window lies between two samples: those two, in order.
      const int32_t old = b.last;
      b.first = old;
      b.last = old + 1;
      b.xFirst = Column(b, b.first);
      b.xLast = Column(b, b.last);
      return true;
    }
    const double r1 = rect_.right + 1;
    int64_t i = n_;
    double col = 0;
    if (b.lastSampleTime > b.rightGuard) {
      i = static_cast<int64_t>(std::ceil(Index(b.rightGuard) - 0.5));
      col = Column(b, static_cast<double>(i));
      while (col < rect_.left && i <= n_) col = Column(b, static_cast<double>(++i));
    } else {
      col = Column(b, static_cast<double>(i));
    }
    while (col >= r1 && i >= 0) col = Column(b, static_cast<double>(--i));
    // The backward walk has passed the first visible sample, so the range would be empty. An index
    // below 0 means there is no left neighbour to pair with.
    if (i < b.first) {
      // No sample inside: the two that straddle the window.
      x.status = kWindowNothingInside;
      b.first = static_cast<int32_t>(i);
      b.last = static_cast<int32_t>(i + 1);
      if (i < 0) {
        x.status = kWindowDataBeyondHigh;
        return false;
      }
      b.xFirst = Column(b, b.first);
      b.xLast = Column(b, b.last);
      return true;
    }
    b.last = static_cast<int32_t>(i);
    b.xLast = col;
    return true;
  }
  void SetRanges(cWindowSig& ws) { SetMeasureRanges(ws, n_, delta_, t0_, kind_); }

  cScopeSignal* signal_ = nullptr;
  sScreenRect rect_;
  double delta_ = 0, t0_ = 0, span_ = 0, position_ = 0;
  int32_t n_ = 0;
  int32_t kind_ = 0;
};

// Explicitly sampled records: each sample carries its own offset from its nominal time (in
// 1/65536 of the interval, the buffer of data type 5). The first and last sample times include
// their offsets; the columns stored are the nominal ones (the iterators add each offset).
class cExplWindowSigX final : public cImplWindowSigX {
 protected:
  // Only the time of the last sample changes, so the test for a record that ends before the window
  // uses its real time. The scale and edges stay those of implicit sampling.
  void ComputeScale(sXWindowBlock& b) override {
    cImplWindowSigX::ComputeScale(b);
    b.lastSampleTime = T(n_ + Offset(n_));
  }
  double FirstSampleTime() const override { return T(Offset(0)); }

 private:
  // Returns the offset as a fraction of the sample interval: a stored 32768 is half an interval.
  // Without a buffer, or where it is too short, the sample keeps its nominal time. Entries take
  // two bytes, so sample 10 needs a capacity of at least 22.
  double Offset(int32_t i) const {
    cSignalBufferMgr* mgr = signal_ ? signal_->GetBufferMgr() : nullptr;
    const auto* off =
        mgr ? reinterpret_cast<const uint16_t*>(mgr->GetTypedBuffer(kOffsetBuffer)) : nullptr;
    if (off == nullptr || i < 0 || int64_t{i} * 2 + 2 > mgr->GetTypedCapacity(kOffsetBuffer))
      return 0.0;
    return off[i] / 65536.0;
  }
  static constexpr int32_t kOffsetBuffer = 5;
};

// XY display: the x-source's codes run across the window; first and last are the lowest and
// highest x-source codes inside it.
class cVersusWindowSigX final : public cWindowSigStrategyX {
 public:
  // Treats the x-source's codes as the samples, with interval and origin as their scale and
  // offset. The measurement and function ranges are left as they were.
  void Update(cWindowSig& ws) override {
    cScopeSignal& s = *ws.Signal();
    const int32_t c = ws.GetWindowIndex();
    const sScreenRect r = WindowSigNeighbours().GridRect(ws.SignalId(), c);
    sXWindow& x = ws.X();
    sXWindowBlock& b = x.current;
    const double delta = s.GetSampleInterval(c), t0 = s.GetSampleOrigin(c),
                 span = s.GetHorizontalSpan(c);
    const double position = s.GetHorizontalStart(c);
    const sDataFormat* f = s.GetHorizontalDataFormat(kContextVersus);
    // Without a data format the codes are taken to run from -32736 to 30720.
    const int32_t lowest = f ? f->lowest : -32736, highest = f ? f->reserved[3] : 0x7800;
    x.status = kWindowValid;
    const int32_t width = r.right - r.left;
    if (width <= 0 || !(delta > 0.0) || !Finite(delta) || !Finite(t0) || !(span > 0.0) ||
        !Finite(span) || !Finite(position)) {
      x.status = kWindowDataBeyondLow;
      return;
    }
    auto t = [&](double code) { return code * delta + t0; };
    b.timePerPixel = span / width * kVersusWidthFactor;
    // Here the horizontal position is the middle of the window, not its left edge. With position
    // 0, span 300 and 500 columns a pixel is 1 wide and the edges are -150.5 and 149.5. Around a
    // centre column of 250.5 these land on columns 100 and 400.
    b.leftEdge = b.leftGuard = position - span / 2 - b.timePerPixel / 2;
    b.rightEdge = b.rightGuard = position + span / 2 - b.timePerPixel / 2;
    b.lastSampleTime = t(highest);
    auto column = [&](int64_t code) {
      return (t(static_cast<double>(code)) - position) / b.timePerPixel + r.cx;
    };
    // Finds one end of the code range. It takes the extreme code if that lies within the edge, and
    // otherwise converts the edge to a code. The outcome is tested against the grid again, and a
    // failure sets the status.
    auto find = [&](bool first, int64_t* code, double* col) {
      const bool beyond = first ? t(lowest) < b.leftEdge : t(highest) > b.rightEdge;
      int64_t k = first ? lowest : highest;
      if (beyond) {
        // The conversion truncates toward zero and may miss the grid by a code, which the single
        // steps below make up for. Clamping keeps the estimate within the format's codes.
        k = std::clamp<int64_t>(
            static_cast<int64_t>(((first ? b.leftEdge : b.rightEdge) - t0) / delta), lowest,
            highest);
        if (column(k) < r.left) ++k;
        if (column(k) > r.right) --k;
      }
      *code = k;
      *col = column(k);
      if (*col < r.left) {
        x.status = kWindowDataBeyondLow;
        return false;
      }
      if (*col > r.right) {
        x.status = kWindowDataBeyondHigh;
        return false;
      }
      return true;
    };
    int64_t first = 0, last = 0;
    double xFirst = 0, xLast = 0;
    // The codes and columns are stored only once both ends are found. After a failure the block
    // has the new scale and edges but the former codes and columns.
    if (!find(true, &first, &xFirst) || !find(false, &last, &xLast)) return;
    b.first = static_cast<int32_t>(first);
    b.last = static_cast<int32_t>(last);
    b.xFirst = xFirst;
    b.xLast = xLast;
    b.pixelsPerSample = first == last ? 0.0 : (xLast - xFirst) / static_cast<double>(last - first);
  }
};

// Vertical histograms: the bins run upwards, from the grid's bottom row.
class cVHistWindowSigX final : public cWindowSigStrategyX {
 public:
  // Works like the horizontal mapping turned upright: the span is spread over the grid's height,
  // and xFirst and xLast hold rows instead of columns.
  void Update(cWindowSig& ws) override {
    cScopeSignal& s = *ws.Signal();
    const int32_t c = ws.GetWindowIndex();
    const sScreenRect r = WindowSigNeighbours().GridRect(ws.SignalId(), c);
    sXWindow& x = ws.X();
    sXWindowBlock& b = x.current;
    const double delta = s.GetSampleInterval(c), t0 = s.GetSampleOrigin(c),
                 span = s.GetHorizontalSpan(c);
    const double position = s.GetHorizontalStart(c);
    const int32_t n = s.GetLastIndex(c);
    x.status = kWindowValid;
    const int32_t height = r.bottom - r.top;
    if (n < 0 || height <= 0 || !(delta > 0.0) || !Finite(delta) || !Finite(t0) || !(span > 0.0) ||
        !Finite(span) || !Finite(position)) {
      x.status = kWindowDataBeyondLow;
      return;
    }
    auto t = [&](double i) { return i * delta + t0; };
    b.lastSampleTime = t(n);
    b.timePerPixel = span / height;
    b.leftEdge = b.leftGuard = position - b.timePerPixel / 2;
    b.rightEdge = b.rightGuard = position + span + b.timePerPixel / 2;
    if (b.lastSampleTime < b.leftGuard) {
      x.status = kWindowDataBeyondLow;
      return;
    }
    if (b.rightGuard < t0) {
      x.status = kWindowDataBeyondHigh;
      return;
    }
    auto row = [&](int64_t i) {
      // Rows are counted up from the lower side of the bottom row. With bottom 400, position 0 and
      // one unit per row, value 0 lands at 400.5 and value 400 at 0.5.
      return (r.bottom + 1) - (t(static_cast<double>(i)) - b.leftEdge) / b.timePerPixel;
    };
    // Steps a bin down if it lies above the grid and up if it lies below. The limits 0 and n keep
    // both loops within the record.
    auto walk = [&](int64_t i) {
      while (row(i) < r.top && i > 0) --i;
      while (row(i) >= r.bottom + 1 && i < n) ++i;
      return i;
    };
    const int64_t first =
        walk(std::clamp<int64_t>(static_cast<int64_t>((b.leftEdge - t0) / delta), 0, n));
    const int64_t last =
        walk(b.lastSampleTime > b.rightEdge
                 ? std::clamp<int64_t>(static_cast<int64_t>((b.rightEdge - t0) / delta), 0, n)
                 : n);
    b.first = static_cast<int32_t>(first);
    // Keeps the range from turning inside out, so at least one bin remains.
    b.last = static_cast<int32_t>(std::max(first, last));
    b.xFirst = row(b.first);
    b.xLast = row(b.last);
    // Higher bins have smaller rows, so pixelsPerSample is negative here when more than one bin is
    // shown.
    b.pixelsPerSample = b.first == b.last ? 0.0 : (b.xLast - b.xFirst) / (b.last - b.first);    SetMeasureRanges(ws, n, delta, t0, s.GetKind(c));
  }
};

// The colour-grade database: its columns span the grid.
class cDatabaseWindowSigX final : public cWindowSigStrategyX {
 public:
  // No search is needed, because all the columns are spread from the grid's left to its right. If
  // the signal is not a database the column count is 0 and last becomes -1, an empty range that
  // ShownPointCount reports as 0 although the status is valid.
  void Update(cWindowSig& ws) override {
    auto* db = dynamic_cast<cDatabaseSignal*>(ws.Signal());
    cScopeSignal& s = *ws.Signal();
    const int32_t c = ws.GetWindowIndex();
    const sScreenRect r = WindowSigNeighbours().GridRect(ws.SignalId(), c);
    const int32_t columns = db ? db->Columns() : 0;
    sXWindow& x = ws.X();
    sXWindowBlock& b = x.current;
    x.status = kWindowValid;
    x.zoomOverlap = 0;
    x.filterWords[0] = x.filterWords[1] = 0;
    x.codeShift = 0;
    b.first = x.measureFirst = x.functionFirst = 0;
    b.last = x.measureLast = x.functionLast = columns - 1;
    b.xFirst = r.left;
    b.xLast = r.right;
    // Divides by the gaps between columns, not by the columns: 501 columns over 500 pixels give
    // exactly 1. Fewer than two columns have no gap, so 1 is used.
    b.pixelsPerSample = columns < 2 ? 1.0 : static_cast<double>(r.right - r.left) / (columns - 1);
    const double span = s.GetHorizontalSpan(c);
    b.lastSampleTime = (columns - 1) * s.GetSampleInterval(c) + s.GetSampleOrigin(c);
    b.timePerPixel = r.right > r.left ? span / (r.right - r.left) : 0.0;
    b.leftEdge = s.GetHorizontalStart(c) - b.timePerPixel / 2;
    b.rightEdge = s.GetHorizontalStart(c) + span + b.timePerPixel / 2;
    const double guard = span * kGuardFraction;
    b.leftGuard = b.leftEdge < 0 ? b.leftEdge - guard : b.leftEdge + guard;
    b.rightGuard = b.rightEdge < 0 ? b.rightEdge - guard : b.rightEdge + guard;
  }
};

// The colour-grade database's rows span the grid.
class cDatabaseWindowSigY final : public cWindowSigStrategyY {
 public:
  void Update(cWindowSig& ws) override {
    auto* db = dynamic_cast<cDatabaseSignal*>(ws.Signal());
    cScopeSignal& s = *ws.Signal();
    const int32_t c = ws.GetWindowIndex();
    // Unless the flag test succeeds, the Y results of the previous update stay in place.
    if (!s.TestSignalFlags(kDatabaseChanged, c)) return;
    const sScreenRect r = WindowSigNeighbours().GridRect(ws.SignalId(), c);
    const int32_t rows = db ? db->Rows() : 0;
    const double inc = s.GetVerticalIncrement(c), off = s.GetVerticalOffset(c);
    ws.yStatus = kWindowValid;
    ws.firstCode = 0;
    ws.lastCode = rows - 1;
    ws.rowOfFirstCode = r.bottom;
    ws.rowOfLastCode = r.top;
    // The vertical offset is the middle of the rows. With 200 rows, an increment of 0.01 and
    // offset 0, the window runs from -1 to 1.
    ws.bottomValue = static_cast<float>(off - rows / 2.0 * inc);
    ws.topValue = static_cast<float>(off + rows / 2.0 * inc);
    // Negative, since the top row has the smaller number.
    ws.pixelsPerCode = rows < 2 ? 1.0f : static_cast<float>(r.top - r.bottom) / (rows - 1);
    ws.valuePerPixel =
        r.top != r.bottom ? static_cast<float>(s.GetVerticalRange(c) / (r.top - r.bottom)) : 0.0f;
  }

 private:
  static constexpr uint32_t kDatabaseChanged = 0x001 | 0x004 | 0x200;
};

// Analog values, linear or logarithmic, up the grid's rows; a vertical histogram's values run to
// the right along its columns instead (the same mapping on the other axis).
class cNormWindowSigY final : public cWindowSigStrategyY {
 public:
  explicit cNormWindowSigY(bool columns = false) : columns_(columns) {}
  // Sets the value range of the window first, then looks for the lowest and highest code whose
  // position lies on the grid. The value range is stored before the later tests, so a failed
  // update can leave new values beside old codes and rows.
  void Update(cWindowSig& ws) override {
    cScopeSignal& s = *ws.Signal();
    const sScreenRect r = WindowSigNeighbours().GridRect(ws.SignalId(), ws.GetWindowIndex());
    const int32_t ctx = ws.GetWindowIndex();
    const sDataFormat* f = s.GetDataFormat(ctx);
    const double inc = s.GetVerticalIncrement(ctx), off = s.GetVerticalOffset(ctx);
    const int32_t lowest = f ? f->lowest : -32736, highest = f ? f->reserved[3] : 0x7800;
    const float vMin = static_cast<float>(lowest * inc + off),
                vMax = static_cast<float>(highest * inc + off);
    const sSignalAnalysisRecord* rec = SignalAnalysisRecord(ws.SignalId());
    // Without an analysis record the scale is linear.
    const bool log = rec != nullptr && rec->verticalScaleMode == 1;
    const float pv = static_cast<float>(s.GetVerticalCentre(ctx)),
                sv = static_cast<float>(s.GetVerticalRange(ctx));
    // The axis: where the lowest value lies (B or L), the highest (T or R), the signed extent
    // from the one to the other and the centre. Rows grow downwards, so the row extent is
    // negative.
    const int32_t lowEnd = columns_ ? r.left : r.bottom, highEnd = columns_ ? r.right : r.top;
    const int32_t extent = columns_ ? r.right - r.left : r.top - r.bottom;
    const float centre = columns_ ? r.cx : r.cy;
    // A position beyond the lowest end (status 3) or beyond the highest (status 2).
    auto beyondLow = [&](double p) { return columns_ ? p < lowEnd : p >= lowEnd + 1; };
    auto beyondHigh = [&](double p) { return columns_ ? p >= highEnd + 1 : p < highEnd; };
    // The last code's walk back stops one step earlier on rows (at T itself) than on columns.
    auto pastHigh = [&](double p) { return columns_ ? p > highEnd + 1 : p <= highEnd; };
    if (extent == 0 || !std::isfinite(sv) || !std::isfinite(pv) || !(inc != 0.0) || !Finite(inc) ||
        !Finite(off)) {
      ws.yStatus = kWindowNothingInside;
      return;
    }
    float vpp, bottom, top;
    if (!log) {
      // Half a pixel beyond the nominal range at each end.
      vpp = sv / extent;
      // With a range of 8 around 0 on 400 rows, the extent is -400, vpp is -0.02 and the window
      // runs from -4.01 to 4.01.
      bottom = pv - sv / 2 - std::fabs(vpp) / 2;
      top = pv + sv / 2 + std::fabs(vpp) / 2;
    } else {
      // On a logarithmic scale the vertical range is the ratio of top to bottom, and vpp is in
      // decades per pixel. A range of 10000 around 100 on 400 rows gives vpp -0.01, h 2 and c 2,
      // so the window runs from about 0.99 to about 10116. A range of 1 or less is given one
      // decade for vpp.
      vpp = sv > 1 ? std::log10(sv) / extent : 1.0f / extent;
      const float h = sv > 0 ? std::log10(sv) / 2 : 0.0f;
      const float c = pv > 0 ? std::log10(pv) : 0.0f;
      bottom = std::pow(10.0f, c - h + vpp / 2);
      top = std::pow(10.0f, c + h - vpp / 2);
    }
    ws.bottomValue = bottom;
    ws.topValue = top;
    ws.valuePerPixel = vpp;
    // A linear range of zero ends here, as the position formula divides by vpp.
    if (!(vpp != 0.0f) || !std::isfinite(vpp)) {
      ws.yStatus = kWindowNothingInside;
      return;
    }
    // Turns a code into a row or column, relative to the centre. With vpp -0.02 and centre 200.5,
    // value 2 lies at row 100.5. Values of zero or less have no logarithm, so they take the axis
    // end that the caller passes in.
    auto at = [&](double code, float fallback) -> double {
      const double v = code * inc + off;
      if (!log) return (v - pv) / vpp + centre;
      if (v <= 0) return fallback;
      return pv > 0 ? (std::log10(v) - std::log10(pv)) / vpp + centre
                    : std::log10(v) / vpp + centre;
    };
    if (vMax < bottom) {
      ws.yStatus = kWindowDataBeyondLow;
      return;
    }
    // In logarithmic mode a window whose top is below 1 is also reported as having its data above
    // it.
    if (vMin > top || (log && top < 1)) {
      ws.yStatus = kWindowDataBeyondHigh;
      return;
    }
    // The status of a row outside the grid, or 0 inside it.
    auto outside = [&](double row) {
      return beyondLow(row) ? kWindowDataBeyondLow : beyondHigh(row) ? kWindowDataBeyondHigh : 0;
    };
    // The first code: the lowest whose position lies inside the grid.
    int64_t c = lowest;
    double y = at(static_cast<double>(c), lowEnd);
    if (vMin < bottom) {
      // Truncation may land on either side of the edge, so the walks settle the exact code. With
      // increment 0.001, offset 0 and bottom -4.01 the estimate is -4010, which falls at row 401,
      // just outside. The next code, -4009, is at row 400.95 and is taken.
      c = std::clamp<int64_t>(static_cast<int64_t>((bottom - off) / inc), lowest, highest);
      y = at(static_cast<double>(c), lowEnd);
      while (beyondLow(y) && c < highest) y = at(static_cast<double>(++c), lowEnd);
      while (beyondHigh(y) && c > lowest) y = at(static_cast<double>(--c), lowEnd);
    }
    if (int32_t status = outside(y)) {
      ws.yStatus = status;
      return;
    }
    const int64_t first = c;
    const double firstRow = y;
    c = highest;
    y = at(static_cast<double>(c), highEnd);
    if (vMax > top) {
      // Mirrors the search for the first code from the other end. In the same example the estimate
      // 4010 sits at the top row's limit and the walk goes back to 4009, at row 0.05.
      c = std::clamp<int64_t>(static_cast<int64_t>((top - off) / inc), lowest, highest);
      y = at(static_cast<double>(c), highEnd);
      while (beyondLow(y) && c < highest) y = at(static_cast<double>(++c), highEnd);
      while (pastHigh(y) && c > lowest) y = at(static_cast<double>(--c), highEnd);
    }
    if (int32_t status = outside(y)) {
      ws.yStatus = status;
      return;
    }
    ws.firstCode = static_cast<int32_t>(first);
    ws.lastCode = static_cast<int32_t>(c);
    ws.rowOfFirstCode = static_cast<float>(firstRow);
    ws.rowOfLastCode = static_cast<float>(y);
    // The searches have crossed, which means that no code falls on the grid. The codes and rows
    // are already stored by then, so the status alone tells that they are no range.
    if (first > c) {
      ws.yStatus = kWindowNothingInside;
      return;
    }
    // In the example above, codes -4009 to 4009 cover rows 400.95 to 0.05, which is -0.05 pixels
    // per code.
    ws.pixelsPerCode = ws.rowOfLastCode == ws.rowOfFirstCode
                           ? 0.0f
                           : (ws.rowOfLastCode - ws.rowOfFirstCode) / static_cast<float>(c - first);
    ws.yStatus = kWindowValid;
  }

 private:
  bool columns_;
};

// A digital trace: logic 0 and 1 rows around the signal's centre row.
class cDigitalWindowSigY final : public cWindowSigStrategyY {
 public:
  // Here the vertical range scales the half height of the grid, and the centre is a fraction of
  // the grid's full height, counted upwards. On a grid 400 high with centre row 200.5, a range of
  // 0.5 and a centre of 0.25 give a half height of 97 around row 100.5, so the rows are 197.5 and
  // 3.5.
  void Update(cWindowSig& ws) override {
    cScopeSignal& s = *ws.Signal();
    const sScreenRect r = WindowSigNeighbours().GridRect(ws.SignalId(), ws.GetWindowIndex());
    const float h = (r.bottom - r.top) / 2.0f;
    const float sv = static_cast<float>(s.GetVerticalRange(ws.GetWindowIndex()));
    const float pv = static_cast<float>(s.GetVerticalCentre(ws.GetWindowIndex()));
    float b = sv * h - kDigitalInset;
    if (!(b >= kDigitalMinimumHalfHeight)) b = kDigitalMinimumHalfHeight;  // NaN too
    // A centre that is not finite puts the trace in the middle of the grid.
    const float e = r.cy - 2 * h * (std::isfinite(pv) ? pv : 0.0f);
    ws.rowOfFirstCode = e + b;
    ws.rowOfLastCode = e - b;
    ws.pixelsPerCode = b;
    ws.firstCode = ws.lastCode = 0;
    ws.bottomValue = ws.topValue = ws.valuePerPixel = 0.0f;
  }
};

// One object of each kind serves all window states. The implicit and explicit ones keep the
// geometry of the current call in their members, so two updates must not run through the same one
// at once.
struct sStrategies {
  cImplWindowSigX impl;
  cExplWindowSigX expl;
  cVersusWindowSigX versus;
  cNormWindowSigY norm;
  cNormWindowSigY vhistY{true};
  cDigitalWindowSigY digital;
  cVHistWindowSigX vhist;
  cDatabaseWindowSigX databaseX;
  cDatabaseWindowSigY databaseY;
};
std::unique_ptr<sStrategies> g_strategies;

}  // namespace

int32_t cWindowSigNeighbours::MeasurementGating() { return g_MeasurementGating.mode; }
void cWindowSigNeighbours::MeasurementLimits(double* low, double* high) {
  *low = g_MeasurementGating.lower;
  *high = g_MeasurementGating.upper;
}

// The centres are half a pixel past the middle of the numbers because the last row and column
// count as whole pixels: (400 + 1) / 2 is 200.5.
sScreenRect cWindowSigNeighbours::GridRect(int32_t, int32_t) {
  sScreenRect r;
  r.bottom = 400;
  r.right = 500;
  r.cy = 200.5f;
  r.cx = 250.5f;
  return r;
}

cWindowSigNeighbours& WindowSigNeighbours() { return g_windowSigNeighbours.Get(); }
void InstallWindowSigNeighbours(std::unique_ptr<cWindowSigNeighbours> impl) {
  g_windowSigNeighbours.Install(std::move(impl));
}

// Does nothing if the set exists, so SelectStrategies can call it each time and pointers already
// handed out stay valid.
void CreateWindowSigStrategies() {
  if (!g_strategies) g_strategies = std::make_unique<sStrategies>();
}
// Window states keep plain pointers into this set, so each one must call SelectStrategies again
// before its next update.
void DeleteWindowSigStrategies() {
  TraceStartupCall("DeleteWindowSigStrategies");
  g_strategies.reset();
}

cWindowSig::cWindowSig(cScopeSignal* signal, int32_t window)
    : cWindowSig(signal, window, std::make_shared<sXWindow>()) {}

// A null x window is replaced by a new one, so the accessors can dereference x_ without a test.
// Without a signal the id is -1.
cWindowSig::cWindowSig(cScopeSignal* signal, int32_t window, std::shared_ptr<sXWindow> shared)
    : signal_(signal),
      id_(signal ? signal->GetId() : -1),
      window_(window),
      x_(shared ? std::move(shared) : std::make_shared<sXWindow>()) {}

cWindowSig::~cWindowSig() = default;

// The kind alone decides the X strategy, while the Y strategy needs a matching category and kind.
// Both pointers are cleared first, so a combination not listed, such as an analog signal of kind
// 5, ends with no Y strategy instead of an earlier one.
void cWindowSig::SelectStrategies() {
  CreateWindowSigStrategies();
  strategyX_ = nullptr;
  strategyY_ = nullptr;
  if (signal_ == nullptr) return;
  const int32_t kind = signal_->GetKind(window_);
  if (kind == 0 || kind == 2 || kind == 6)
    strategyX_ = &g_strategies->impl;
  else if (kind == 1 || kind == 3)
    strategyX_ = &g_strategies->expl;
  else if (kind == 4)
    strategyX_ = &g_strategies->versus;
  else if (kind == 5)
    strategyX_ = &g_strategies->vhist;
  else if (kind == 7)
    strategyX_ = &g_strategies->databaseX;
  switch (signal_->GetCategory()) {
    case kCategoryAnalog:
      if (kind == 0 || kind == 1) strategyY_ = &g_strategies->norm;
      break;
    case kCategoryMemory:
      if (kind == 5)
        strategyY_ = &g_strategies->vhistY;
      else if (kind != 7 && kind != 8)
        strategyY_ = &g_strategies->norm;
      break;
    case kCategoryFunction:
      if (kind >= 0 && kind <= 4) strategyY_ = &g_strategies->norm;
      break;
    case kCategoryHistogram:
      // Histograms of kind 5 have their values along the columns, while those of kind 6 use the
      // ordinary rows together with the implicit X strategy.
      if (kind == 5) strategyY_ = &g_strategies->vhistY;
      if (kind == 6) strategyY_ = &g_strategies->norm;
      break;
    case kCategoryDatabase:
      if (kind == 7) strategyY_ = &g_strategies->databaseY;
      break;
    case kCategoryDigital:
    case kCategoryBus:
      if (kind == 2 || kind == 3) strategyY_ = &g_strategies->digital;
      break;
    default: break;
  }
}

// Recomputes the x window from the signal and renews the key, even if the strategy found nothing
// to show.
void cWindowSig::UpdateX() {
  if (strategyX_ == nullptr || signal_ == nullptr) return;
  strategyX_->Update(*this);
  sXWindow& x = *x_;
  x.keyValid = 1;
  // Needed for the strategies that fill only the current block.
  x.attribute = x.current;
  x.keyInterval = signal_->GetSampleInterval(window_);
  x.keyOrigin = signal_->GetSampleOrigin(window_);
  // The key counts the visible samples, not the whole record: first 10 and last 20 give 11.
  x.keyCount = x.current.last - x.current.first + 1;
}

void cWindowSig::UpdateY() {
  if (strategyY_ != nullptr && signal_ != nullptr) strategyY_->Update(*this);
}

// Compares exactly, without a tolerance, and an invalid key differs from any geometry.
bool cWindowSig::KeyDiffers(double interval, double origin, int32_t count) const {
  const sXWindow& x = *x_;
  return !(x.keyValid && x.keyInterval == interval && x.keyOrigin == origin && x.keyCount == count);
}

// Maps a fetched record only if its geometry is new. The key is stored even when the count is zero
// or the strategy has no mapping of its own, so the same request returns at once next time.
void cWindowSig::UpdateFromData(int32_t count, double interval, double xFirst) {
  if (!KeyDiffers(interval, xFirst, count)) return;
  if (strategyX_ != nullptr && signal_ != nullptr && count > 0)
    strategyX_->UpdateFromData(*this, count - 1, interval, xFirst);
  x_->keyValid = 1;
  x_->keyInterval = interval;
  x_->keyOrigin = xFirst;
  x_->keyCount = count;
}

// Reads the attribute block because a fetch may have remapped the current one. The columns are
// checked too, and against right itself, so a last sample at column 500.5 on a grid ending at 500
// does not count as wholly shown.
bool cWindowSig::IsWholeRecordShown() const {
  const sXWindow& x = *x_;
  if (x.status != kWindowValid || signal_ == nullptr) return false;
  const sScreenRect r = WindowSigNeighbours().GridRect(id_, window_);
  return x.attribute.first == 0 && x.attribute.last == signal_->GetLastIndex(window_) &&
         x.attribute.xFirst >= r.left && x.attribute.xLast <= r.right;
}

// Both ends are included, so samples 3 to 12 give 10.
int32_t cWindowSig::ShownPointCount() const {
  const sXWindow& x = *x_;
  if (x.status != kWindowValid || x.attribute.last < x.attribute.first) return 0;
  return x.attribute.last - x.attribute.first + 1;
}
