/*
 * Walks the visible part of a signal's record and hands out screen points or peak records, one a
 * call. Seek must run first: it fetches the data for the window's sample range and sets the start
 * column and the step per sample. Next then consumes data and position together, so both have to
 * advance for every sample, holes included. Edge rows are worked out apart from that walk, from
 * the two samples around the window's edge. Failed fetches leave a count of zero, which Next
 * answers with null.
 */
#include "display/display_iterators.h"

#include <algorithm>
#include <cmath>

#include "display/disp_lookup_table.h"
#include "display/screen_coords.h"
#include "display/signal_display.h"
#include "signals/buffer_mgr.h"
#include "signals/display_lookup.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_display.h"
#include "signals/window_sig.h"

namespace {

// A column position keeps 21 fraction bits in 32, which leaves 11 bits for the column itself, 0 to
// 2047. Column 1.5 is stored as 3145728, and shifting right by 21 gives 1.
constexpr double kDisplayIteratorsFixedOne = 2097152.0;  // 2^21
constexpr int32_t kDisplayIteratorsFixedShift = kImplXFractionBits;
constexpr int32_t kDisplayIteratorsOffsetBuffer = 5;
// An offset of 32768 therefore places a sample half an interval after its nominal time.
constexpr double kDisplayIteratorsOffsetUnit =
    65536.0;  // per-sample offsets count 1/65536 of the interval

// Null means no signal or no window in the current context. A non-null result also proves that the
// signal exists, which callers rely on before they dereference it.
const sXWindow* DisplayIteratorsXWindow(cScopeSignal* s) {
  const cWindowSig* ws = s ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
  return ws ? &ws->X() : nullptr;
}

// The raw main record of the signal and its length.
const int16_t* RawRecord(cScopeSignal* s, int32_t* samples) {
  cSignalBufferMgr* mgr = s ? s->GetBufferMgr() : nullptr;
  const uint8_t* p = mgr ? mgr->GetTypedBuffer(kMainRecord) : nullptr;
  int32_t bytes = mgr ? mgr->GetTypedCapacity(kMainRecord) : 0;
  // The main record can report no capacity of its own while sharing its memory with buffer 2. Only
  // when both pointers are equal does buffer 2's capacity give the length.
  if (p != nullptr && bytes <= 0 && mgr->GetTypedBuffer(2) == p) bytes = mgr->GetTypedCapacity(2);
  *samples = p ? bytes / 2 : 0;
  return reinterpret_cast<const int16_t*>(p);
}

// The signal must not be null here. Without a look-up table the result is -999, the same value as
// kHole, so EdgeY reports no edge.
int16_t CodeRow(cScopeSignal* s, int16_t code) {
  cSignalDisplay* d = s->GetDisplay();
  const sDisplayLookupTable* t = d ? d->GetLookUp() : nullptr;
  return t ? CodeToY(*t, code) : int16_t{-999};
}

const uint16_t* Offsets(cScopeSignal* s, int32_t* count) {
  cSignalBufferMgr* mgr = s ? s->GetBufferMgr() : nullptr;
  const uint8_t* p = mgr ? mgr->GetTypedBuffer(kDisplayIteratorsOffsetBuffer) : nullptr;
  *count = p ? mgr->GetTypedCapacity(kDisplayIteratorsOffsetBuffer) / 2 : 0;
  return reinterpret_cast<const uint16_t*>(p);
}

}  // namespace

// For (0, 10) and (4, 30) with xq = 1 the result is 10 + 5 * 1 = 15; at xq = 4 or beyond it is the
// mean, 20. The inequality test also keeps equal x values away from the division.
double InterpolateAt(double x1, double y1, double x2, double y2, double xq) {
  if (x1 != x2 && xq > std::min(x1, x2) && xq < std::max(x1, x2))
    return y1 + (y1 - y2) / (x1 - x2) * (xq - x1);
  return (y1 + y2) * 0.5;
}

bool cDisplayIterator::HasDataLeft() {
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  return x != nullptr && x->attribute.first > 0;
}

bool cDisplayIterator::HasDataRight() {
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  return x != nullptr && x->attribute.last < signal_->GetLastIndex(-1);
}

// The count and pointers are cleared before anything can fail, so a failed Seek cannot leave rows
// of an earlier one behind. The derived Seeks call this first and then load their own steppers.
void cAnalogDisplayIterator::Seek(bool allPoints) {
  count_ = 0;
  cursor_ = start_ = nullptr;
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  cSignalBufferMgr* mgr = signal_ ? signal_->GetBufferMgr() : nullptr;
  if (x == nullptr || mgr == nullptr) return;
  const sSignalDataDesc* d = mgr->FetchType1(x->attribute.first, x->attribute.last,
                                             allPoints ? kCountAllPoints : kCountReduced, 1);
  if (d == nullptr || d->data == nullptr || d->count <= 0) return;
  count_ = d->count;
  cursor_ = start_ = static_cast<const int16_t*>(d->data);
}

int32_t cAnalogDisplayIterator::EdgeY(int32_t i0, int32_t i1, bool left, bool sampleOffsets) {
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  int32_t samples = 0;
  const int16_t* raw = RawRecord(signal_, &samples);
  // The last usable index is limited by both the signal's own last index and the raw record's
  // length. An edge needs two samples, hence the n < 1 exit.
  const int32_t n = std::min(signal_->GetLastIndex(-1), samples - 1);
  if (x == nullptr || raw == nullptr || n < 1) return kHole;
  i0 = std::clamp(i0, 0, n);
  i1 = std::clamp(i1, 0, n);
  while (i0 > 0 && raw[i0] == kCodeNotAcquired) --i0;
  while (i1 < n && raw[i1] == kCodeNotAcquired) ++i1;
  // The searches above stop at the record's ends, so a sample can still be a hole here. When they
  // did move outward, for example i0 from 7 to 6, the time below is taken at 6 and the slope stays
  // right.
  if (raw[i0] == kCodeNotAcquired || raw[i1] == kCodeNotAcquired) return kHole;
  const int32_t y0 = CodeRow(signal_, raw[i0]), y1 = CodeRow(signal_, raw[i1]);
  if (y0 == kHole || y1 == kHole) return kHole;
  const double guard = left ? x->attribute.leftGuard : x->attribute.rightGuard;
  int32_t offsetCount = 0;
  const uint16_t* offsets = sampleOffsets ? Offsets(signal_, &offsetCount) : nullptr;
  // Samples beyond the offset table get offset zero and keep their nominal time.
  auto time = [&](int32_t i) {
    const double offset =
        offsets != nullptr && i < offsetCount ? offsets[i] / kDisplayIteratorsOffsetUnit : 0.0;
    return signal_->IndexToX(i + offset, -1);
  };
  const int32_t y =
      static_cast<int32_t>(std::trunc(InterpolateAt(time(i0), y0, time(i1), y1, guard)));
  // The line between two rows can cross the edge outside the grid, so the row is limited to the
  // signal's rectangle.
  const sScreenRect& r = GetSignalGridRect(signal_->GetId(), signal_->GetCurrentContext());
  return std::clamp(y, static_cast<int32_t>(r.top), static_cast<int32_t>(r.bottom));
}

// The edges of the implicit records: the samples around the edge (or, in a window between two
// samples, those two); at the record's ends the first or last two.
int32_t cAnalogDisplayIterator::ImplicitLeftEdgeY() {
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  if (x == nullptr) return kHole;
  // With status zero and first = 10, samples 9 and 10 enclose the left edge. With first = 0 there
  // is no earlier sample, so 0 and 1 are used; if the guard is not between them, EdgeY works with
  // the mean of their rows.
  int32_t i0 = x->status != 0 ? x->attribute.first : x->attribute.first - 1;
  int32_t i1 = x->status != 0 ? x->attribute.last : x->attribute.first;
  if (i0 < 0) i0 = 0, i1 = 1;
  return EdgeY(i0, i1, true);
}

int32_t cAnalogDisplayIterator::ImplicitRightEdgeY() {
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  if (x == nullptr) return kHole;
  // With status zero and last = 20, samples 20 and 21 enclose the right edge. If the record ends
  // at 20, the pair becomes 19 and 20.
  int32_t i0 = x->status == 0 ? x->attribute.last : x->attribute.first;
  int32_t i1 = x->status == 0 ? x->attribute.last + 1 : x->attribute.last;
  const int32_t n = signal_->GetLastIndex(-1);
  if (i1 > n) i0 = n - 1, i1 = n;
  return EdgeY(i0, i1, false);
}

// ---- implicit, fixed point

void cImplAnalogDisplayIterator::Seek(bool allPoints) {
  cAnalogDisplayIterator::Seek(allPoints);
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  if (x == nullptr) return;
  // The detour through a 64-bit integer lets a negative first column wrap into the unsigned
  // position, where a direct conversion from floating point would be undefined.
  x_.position = static_cast<uint32_t>(
      static_cast<int64_t>(static_cast<float>(x->current.xFirst) * kDisplayIteratorsFixedOne));
  // Rounded to the nearest unit: 0.5 pixels per sample gives 1048576, so two successive samples
  // share a column.
  x_.step = static_cast<int32_t>(
      std::floor(static_cast<float>(x->current.pixelsPerSample) * kDisplayIteratorsFixedOne + 0.5));
}

const sDisplayPoint* cImplAnalogDisplayIterator::Next() {
  int32_t row = 0;
  // NextRow calls the lambda for each hole it passes, which keeps the column in line with the row
  // finally returned.
  if (!NextRow(row, [this] { x_.Step(); })) return nullptr;
  point_.y = row;
  point_.x = x_.GetX();
  // The step comes after GetX, so the point keeps its own sample's column. The returned pointer
  // refers to point_ and is overwritten by the next call.
  x_.Step();
  return &point_;
}

int32_t cImplAnalogDisplayIterator::LeftEdgeY() { return ImplicitLeftEdgeY(); }

int32_t cImplAnalogDisplayIterator::RightEdgeY() { return ImplicitRightEdgeY(); }

// ---- implicit, double precision

void cImplDoubleDisplayIterator::Seek(bool allPoints) {
  cAnalogDisplayIterator::Seek(allPoints);
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  if (x == nullptr) return;
  // The double step is not rounded to 1/2097152 pixel. In the fixed-point stepper that rounding
  // alone can add up to about 0.24 pixel over a million samples.
  x_.x = x->current.xFirst;
  x_.dx = x->current.pixelsPerSample;
}

const sDisplayPoint* cImplDoubleDisplayIterator::Next() {
  int32_t row = 0;
  if (!NextRow(row, [this] { x_.Step(); })) return nullptr;
  point_.y = row;
  point_.x = x_.GetX();
  x_.Step();
  return &point_;
}

int32_t cImplDoubleDisplayIterator::LeftEdgeY() { return ImplicitLeftEdgeY(); }

int32_t cImplDoubleDisplayIterator::RightEdgeY() { return ImplicitRightEdgeY(); }

// ---- explicit

void cExplAnalogDisplayIterator::Seek(bool allPoints) {
  cAnalogDisplayIterator::Seek(allPoints);
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  int32_t n = 0;
  const uint16_t* off = Offsets(signal_, &n);
  // Cleared ahead of the early return, so codes of an earlier Seek cannot be reused.
  x_.code = codesEnd_ = nullptr;
  if (x == nullptr) return;
  // The rows start at the record's sample F (the fetch's first index); the time codes are the
  // record's own, so they start there too. The current block counts from the fetched data, whose
  // first point is its index 0, and would put the codes that many samples behind the rows.
  const int32_t first = x->attribute.first;
  // With first = 100 and 1000 codes, the walk starts at code 100 and has 900 left. If first lies
  // past the table, the code pointer stays null and each point gets kNoColumn.
  if (off != nullptr && first >= 0 && first < n) {
    x_.code = off + first;
    codesEnd_ = off + n;
  }
  x_.x = x->current.xFirst;
  x_.dx = x->current.pixelsPerSample;
  // Pixels per offset unit: at 2 pixels per sample, an offset of 32768 amounts to 1 pixel.
  x_.scale = x_.dx / kDisplayIteratorsOffsetUnit;
}

const sDisplayPoint* cExplAnalogDisplayIterator::Next() {
  int32_t row = 0;
  // Past the record's time codes a sample has no column; the position still moves on.
  auto advance = [this] {
    if (x_.code != nullptr && x_.code < codesEnd_) {
      x_.Step();
    } else {
      x_.x += x_.dx;
    }
  };
  if (!NextRow(row, advance)) return nullptr;
  point_.y = row;
  // Read before advance(), so column and row belong to the same sample. A point can have a valid
  // row and still no column, so x has to be tested as well.
  point_.x = x_.code != nullptr && x_.code < codesEnd_ ? x_.GetX() : kNoColumn;
  advance();
  return &point_;
}

int32_t cExplAnalogDisplayIterator::LeftEdgeY() {
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  if (x == nullptr) return kHole;
  const int32_t i0 = x->status != 0 ? x->attribute.first : x->attribute.first - 1;
  const int32_t i1 = x->status != 0 ? x->attribute.last : x->attribute.first;
  // Unlike the implicit edges, nothing is borrowed from inside the window: without a sample left
  // of the edge there is no edge row.
  return i0 < 0 ? kHole : EdgeY(i0, i1, true, true);
}

int32_t cExplAnalogDisplayIterator::RightEdgeY() {
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  if (x == nullptr) return kHole;
  const int32_t i0 = x->status == 0 ? x->attribute.last : x->attribute.first;
  const int32_t i1 = x->status == 0 ? x->attribute.last + 1 : x->attribute.last;
  // Likewise no edge row when the right-hand sample would lie past the record's end.
  return i1 > signal_->GetLastIndex(-1) ? kHole : EdgeY(i0, i1, false, true);
}

// ---- XY

void cVersusDisplayIterator::Seek(bool) {
  count_ = 0;
  xPosition_ = yPosition_ = 0.0f;
  cSignalBufferMgr* mgr = signal_ ? signal_->GetBufferMgr() : nullptr;
  auto* display = signal_ ? dynamic_cast<cAnalogSignalDisplay*>(signal_->GetDisplay()) : nullptr;
  table_ = display ? display->GetVersusLookUp() : nullptr;
  if (mgr == nullptr || table_ == nullptr) return;
  // The buffer that holds time offsets for explicit records is read here as the x-source's signed
  // codes.
  xCodes_ = reinterpret_cast<const int16_t*>(mgr->GetTypedBuffer(kDisplayIteratorsOffsetBuffer));
  int32_t samples = 0;
  cursor_ = start_ = RawRecord(signal_, &samples);
  if (xCodes_ == nullptr || cursor_ == nullptr) return;
  // Never read past either record.
  const int64_t nx = std::min<int64_t>(int64_t{signal_->GetLastIndex(kContextVersus)} + 1,
                                       mgr->GetTypedCapacity(kDisplayIteratorsOffsetBuffer) / 2);
  const int64_t ny = std::min<int64_t>(int64_t{signal_->GetLastIndex(-1)} + 1, samples);
  if (nx <= 0 || ny <= 0) return;
  xCount_ = nx;
  yCount_ = ny;
  // With 1000 x codes and 500 y codes, 500 points are made: y steps by 1 and x by 2, so every
  // second x code is used.
  if (ny < nx) {
    count_ = static_cast<int32_t>(ny);
    yStep_ = 1.0f;
    xStep_ = static_cast<float>(nx) / static_cast<float>(ny);
  } else {
    count_ = static_cast<int32_t>(nx);
    xStep_ = 1.0f;
    yStep_ = static_cast<float>(ny) / static_cast<float>(nx);
  }
  const sDataFormat* f = signal_->GetDataFormat(-1);
  // The code that marks a missing sample; Next passes over pairs in which either side carries it.
  noData_ = static_cast<int16_t>(f ? f->reserved[2] : kCodeNotAcquired);
}

const sDisplayPoint* cVersusDisplayIterator::Next() {
  if (count_ <= 0 || table_ == nullptr) return nullptr;
  int16_t y = noData_, x = noData_;
  bool more = true;
  do {
    // The positions are accumulated floats and may round past the end, so each index is capped at
    // its record's last sample.
    const int64_t yi = std::min<int64_t>(static_cast<int64_t>(yPosition_), yCount_ - 1);
    const int64_t xi = std::min<int64_t>(static_cast<int64_t>(xPosition_), xCount_ - 1);
    y = start_[yi];
    x = xCodes_[xi];
    yPosition_ += yStep_;
    xPosition_ += xStep_;
    more = count_-- > 0;
  } while (more && count_ > 0 && (y == noData_ || x == noData_));
  // The loop can also end because the points ran out on a missing sample, and then there is
  // nothing to return.
  if (y == noData_ || x == noData_) return nullptr;
  point_.y = table_->LookUpY(y);
  point_.x = table_->LookUpX(x);
  return &point_;
}

// ---- peak data

namespace {

// Start values for the minimum and maximum search: they lie outside the expected rows, so the
// first real pair replaces them.
constexpr int32_t kNoLow = 10000;
constexpr int32_t kNoHigh = -10000;

// The peak pairs of first..last (reduced to the window) and the fixed-point stepper of the
// current block.
const int16_t* FetchPeaks(cScopeSignal* s, int32_t first, int32_t last, int32_t countCode,
                          int32_t* count) {
  *count = 0;
  cSignalBufferMgr* mgr = s ? s->GetBufferMgr() : nullptr;
  if (mgr == nullptr) return nullptr;
  const sSignalDataDesc* d = mgr->FetchType0(first, last, countCode, 1);
  if (d == nullptr || d->data == nullptr || d->count <= 0) return nullptr;
  *count = d->count;
  // The count is in pairs, so the data holds two values for each.
  return static_cast<const int16_t*>(d->data);
}

void DisplayIteratorsLoadStepper(const sXWindow& x, uint32_t* position, int32_t* step) {
  *position = static_cast<uint32_t>(
      static_cast<int64_t>(static_cast<float>(x.current.xFirst) * kDisplayIteratorsFixedOne));
  *step = static_cast<int32_t>(
      std::floor(static_cast<float>(x.current.pixelsPerSample) * kDisplayIteratorsFixedOne + 0.5));
}

}  // namespace

void cPeakDisplayColumnIterator::Seek() {
  count_ = 0;
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  if (x == nullptr) return;
  first_ = FetchPeaks(signal_, x->attribute.first, x->attribute.last, kCountReduced, &count_);
  second_ = first_ ? first_ + 1 : nullptr;
  DisplayIteratorsLoadStepper(*x, &position_, &step_);
  // Until the first column is read, these hold the start values; afterwards they keep the last
  // pair read.
  column_.lastSecond = kNoLow;
  column_.lastFirst = kNoHigh;
}

const sPeakColumn* cPeakDisplayColumnIterator::Next() {
  if (count_ <= 0 || first_ == nullptr) return nullptr;
  const int32_t x = static_cast<int32_t>(position_ >> kDisplayIteratorsFixedShift);
  column_.x = x;
  column_.high = kNoHigh;
  column_.low = kNoLow;
  // The first pass always runs because x came from the same position. With a half-pixel step from
  // column 10, the pairs at 10.0 and 10.5 merge into column 10; with a step of 2 the next column
  // is 12.
  while (count_ > 0 && static_cast<int32_t>(position_ >> kDisplayIteratorsFixedShift) == x) {
    column_.high = std::max<int32_t>(column_.high, *first_);
    column_.low = std::min<int32_t>(column_.low, *second_);
    column_.lastSecond = *second_;
    column_.lastFirst = *first_;
    first_ += 2;
    second_ += 2;
    --count_;
    position_ += static_cast<uint32_t>(step_);
  }
  return &column_;
}

int32_t cPeakDisplayColumnIterator::Edge(bool left, bool high) {
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  if (x == nullptr) return 0;
  const int32_t i0 = left ? x->attribute.first - 1 : x->attribute.last;
  const int32_t i1 = i0 + 1;
  int32_t n = 0;
  // All points are requested because the interpolation needs the pairs of exactly i0 and i1:
  // values 0 and 1 belong to i0, values 2 and 3 to i1.
  const int16_t* pairs = FetchPeaks(signal_, i0, i1, kCountAllPoints, &n);
  if (pairs == nullptr || n < 2) return 0;
  const int32_t k = high ? 0 : 1;
  const double guard = left ? x->attribute.leftGuard : x->attribute.rightGuard;
  return static_cast<int32_t>(std::trunc(InterpolateAt(
      signal_->IndexToX(i0, -1), pairs[k], signal_->IndexToX(i1, -1), pairs[2 + k], guard)));
}

void cPeakDisplayIterator::Seek() {
  count_ = 0;
  const sXWindow* x = DisplayIteratorsXWindow(signal_);
  if (x == nullptr) return;
  first_ = FetchPeaks(signal_, x->attribute.first, x->attribute.last, kCountReduced, &count_);
  second_ = first_ ? first_ + 1 : nullptr;
  DisplayIteratorsLoadStepper(*x, &position_, &step_);
}

// Pairs that fall on the same column are not merged; each comes out as its own point.
const sPeakPoint* cPeakDisplayIterator::Next() {
  if (count_ <= 0 || first_ == nullptr) return nullptr;
  point_.first = *first_;
  point_.second = *second_;
  point_.x = static_cast<int32_t>(position_ >> kDisplayIteratorsFixedShift);
  position_ += static_cast<uint32_t>(step_);
  first_ += 2;
  second_ += 2;
  --count_;
  return &point_;
}
