/*
 * Runs three kinds of walk that share only the cMeasIter base. Match takes a pattern bit by bit:
 * it puts threshold codes into g_MeasPassState.codes, then asks the edge search for a crossing the
 * bit needs or must not have, so the codes have to be written before each search that depends on
 * them. Fill evaluates a sinusoid without any signal. The counting walks pass their points through
 * Extend and Close into counters that outlive one window when the caller owns them.
 */
#include "measure/walk_iterators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "measure/edge_iterators.h"
#include "measure/edge_lists.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr int32_t kPerPointCounts = 5;  // typed buffer of per-point acquisition counts
constexpr uint32_t kDigitalValidBit = 0x1;
constexpr int32_t kFixedPointShift = 16;
constexpr int32_t kPatternGroup = 0;
constexpr int32_t kLevels = 6;

double Interval(const cScopeSignal* s) {
  return s != nullptr ? s->GetSampleInterval(kContextCurrent) : 0.0;
}
// Increments and intervals are divisors below, so zero is refused along with infinity and NaN; a
// null signal arrives as an interval of 0.
bool WalkIteratorsUsable(double x) { return std::isfinite(x) && x != 0.0; }

// The first record index of the pattern's window and its point count.
int32_t PatternFirst(const cScopeSignal* s, double t0) {
  const double dx = Interval(s);
  if (!WalkIteratorsUsable(dx)) return 0;
  // Starts one point ahead of the index Match rounds to: a t0 10.2 samples after the origin gives
  // 9 here and 10 there. A time before the record gives 0.
  const double p = (t0 - s->GetSampleOrigin(kContextCurrent)) / dx - 0.5;
  return p > 0.0 ? static_cast<int32_t>(std::min(p, 2147483647.0)) : 0;
}
int32_t PatternCount(const cScopeSignal* s, double period, int32_t bits) {
  const double dx = Interval(s);
  if (!WalkIteratorsUsable(dx) || !std::isfinite(period) || bits < 0) return 0;
  // Eight bits of 4 points each ask for 9 * 4 + 2 = 38 points.
  const double n = (bits + 1.0) * period / dx + 2.0;
  return n > 0.0 ? static_cast<int32_t>(std::min(n, 2147483647.0)) : 0;
}

// One code for all six thresholds leaves no hysteresis, so the search sees a single crossing
// level.
void SetAllCodes(sThresholdCodes& c, int32_t code) {
  c = {code, code, code, code, code, code};
}
void SetBands(sThresholdCodes& c, int32_t lower, int32_t middle, int32_t upper) {
  c = {lower, lower, middle, middle, upper, upper};
}

// One bit's search state over record indexes t..u.
struct sBitSpan {
  int32_t source, bit;
  int32_t rising = 0, falling = 0;
  // The next edge of the slope from *t up to u: true when found, *t past it.
  bool Next(int32_t slope, int32_t u, int32_t* t) {
    // Edge numbers start at 1, so bit 0 asks for edge 1. The two counts belong to the span and
    // carry over from bit to bit.
    return FillEdgeEntry(source, static_cast<uint32_t>(bit + 1), slope, kPatternGroup, u, &rising,
                         &falling, t, 0, nullptr);
  }
};

}  // namespace

// ---- pattern qualifier ----------------------------------------------------------------------

cQualifyPatternIter16::cQualifyPatternIter16(cScopeSignal* signal, double t0, double period,
                                             int32_t bits)
    : cMeasIter<short>(signal, nullptr, PatternFirst(signal, t0),
                       PatternCount(signal, period, bits), kMeasFetchReduced, -1, 1, 1),
      bitCount(bits) {}

// The tables and the counted direction are cleared before the request is checked, so a refused
// request leaves no edges of an earlier search behind.
int32_t cQualifyPatternIter16::Match(const sPatternRequest& r) {
  ClearEdgeTables();
  g_CountedEdgeDirection = 0;
  cScopeSignal* s = Signal();
  if (s == nullptr || r.bits == nullptr || bitCount <= 0) return 0;
  const double inc = s->GetVerticalIncrement(kContextCurrent);
  const double off = s->GetVerticalOffset(kContextCurrent);
  const double dx = Interval(s);
  const double x0 = s->GetSampleOrigin(kContextCurrent);
  const int32_t last = s->GetLastIndex(kContextCurrent);
  if (!WalkIteratorsUsable(inc) || !WalkIteratorsUsable(dx) || !std::isfinite(r.period) ||
      !std::isfinite(r.t0) || last < 0)
    return 0;
  // Rounds a level to a code: 0.1 V at 0.01 V per code and no offset gives 10.5, cut to 10. The
  // clamp comes first because casting an out-of-range double is undefined.
  auto code = [&](float level) {
    const double c = (level - off) / inc + 0.5;
    return static_cast<int32_t>(std::clamp(c, -2147483648.0, 2147483647.0));
  };
  int32_t C[kLevels];
  for (int32_t k = 0; k < kLevels; ++k) C[k] = code(r.levels[k]);
  sThresholdCodes& codes = g_MeasPassState.codes;
  // The request lists the upper level first and the codes begin with the lower, hence the reversed
  // order. In this mode they stay the same for the whole pattern.
  if (r.mode == 0) codes = {C[2], C[2], C[1], C[1], C[0], C[0]};
  // A position of the bit grid as a record index.
  auto index = [&](double time) {
    const double p = (time - x0) / dx + 0.5;
    return static_cast<int32_t>(std::clamp(p, 0.0, static_cast<double>(last)));
  };
  sBitSpan span{s->GetId(), 0};
  for (int32_t i = 0; i < bitCount; ++i) {
    span.bit = i;
    // Both ends are computed from the bit number, so rounding does not add up. A period of 2.5
    // samples from index 0 gives the starts 0, 3, 5 and 8, and each bit ends on the index where
    // the next begins.
    const int32_t start = index(r.t0 + i * r.period);
    const int32_t u = index(r.t0 + (i + 1) * r.period);
    int32_t t = start;
    const int32_t b = r.bits[i];
    if (r.mode != 0 && b != 0) {
      // A positive bit must rise through L2 and then not fall through L5 in the same bit; a
      // negative bit must fall through L5 and then not rise through L2.
      SetAllCodes(codes, b < 0 ? C[4] : C[1]);
      if (!span.Next(b < 0 ? kSlopeFalling : kSlopeRising, u, &t)) return 0;
      // The required edge used up the bit, so there is no remainder in which the signal could turn
      // back.
      if (t > u) continue;
      SetAllCodes(codes, b < 0 ? C[1] : C[4]);
      if (span.Next(b < 0 ? kSlopeRising : kSlopeFalling, u, &t)) return 0;
    } else if (r.mode != 0) {
      // A 0 in level mode asks for a quiet bit: no rise through the band L3 to L1 and no fall
      // through the band L6 to L4.
      SetBands(codes, C[2], C[1], C[0]);
      if (span.Next(kSlopeRising, u, &t)) return 0;
      SetBands(codes, C[5], C[4], C[3]);
      // The second search must cover the whole bit again, since the first has moved t.
      t = start;
      if (span.Next(kSlopeFalling, u, &t)) return 0;
    } else {
      // The sample at the start of the bit decides whether a crossing is needed. A start outside
      // the fetched points fails the pattern.
      const int32_t at = RecordIndexToDescIndex(t);
      if (Data() == nullptr || at < 0 || at >= WalkCount()) return 0;
      const double volts = Data()[at * Stride()] * inc + off;
      // A sample exactly on the threshold counts as low.
      const bool high = volts > r.levels[1];
      // A level on the wrong side must cross within the bit.
      if (b == 0 ? high : !high) {
        if (!span.Next(b == 0 ? kSlopeFalling : kSlopeRising, u, &t)) return 0;
        if (t > u) continue;
      }
      // On the right side now, the signal must stay there: for a 0 that starts at 1.2 V with the
      // threshold at 1.0 V, a fall is required above and any later rise fails here.
      if (span.Next(b == 0 ? kSlopeRising : kSlopeFalling, u, &t)) return 0;
    }
  }
  return 1;
}

// ---- wave builder ---------------------------------------------------------------------------

cMakeWaveIter16::cMakeWaveIter16(int16_t* destination, int32_t count, float w, float cosA,
                                 float sinA, float c)
    : cMeasIter<short>(nullptr, nullptr, 0, count, kMeasFetchReduced, -1, 1, 1),
      omega(w),
      cosAmp(cosA),
      sinAmp(sinA),
      offset(c),
      destination_(destination) {}

// Both clip codes lie above the highest valid code, so neither can be taken for a sample. NaN
// fails both range comparisons and needs its own test before the cast.
int16_t cMakeWaveIter16::CodeOf(float v) {
  if (v > kWaveHighestValid) return kWaveHighClipCode;
  if (v < kWaveLowestValid || std::isnan(v)) return kWaveLowClipCode;
  return static_cast<int16_t>(v);
}

void cMakeWaveIter16::Fill() {
  if (destination_ == nullptr) return;
  const int32_t n = RequestedCount();
  for (int32_t i = 0; i < n; ++i) {
    // The phase is a product in double precision and not a running sum, so its error does not
    // build up along the buffer.
    const double x = static_cast<double>(i) * omega;
    const auto v = static_cast<float>(std::sin(x) * sinAmp + std::cos(x) * cosAmp + offset);
    destination_[i] = CodeOf(v);
  }
}

// ---- completion and ensemble counts -----------------------------------------------------------

cComplEnsIter16::cComplEnsIter16(cScopeSignal* signal, int32_t first, int32_t count,
                                 int32_t* run, int32_t* max, int32_t* other, uint32_t* min,
                                 bool samples)
    : cMeasIter<short>(signal, nullptr, first, samples ? count : 0, kMeasFetchEveryPoint, -1, 1,
                       1),
      runLength(run != nullptr ? run : &ownRun_),
      maxRun(max != nullptr ? max : &ownMax_),
      otherCount(other != nullptr ? other : &ownOther_),
      minCount(min != nullptr ? min : &ownMin_),
      points_(count > 0 ? count : 0) {
  // Without a signal the walks still work: the counters already point at valid storage, the target
  // is 1 and there are no per-point counts.
  if (signal == nullptr) return;
  const int32_t kind = signal->GetKind(kContextCurrent);
  digital_ = kind == 2 || kind == 3;
  // A target of at least 1 keeps a point that was never acquired unfinished.
  target_ = std::max(1, signal->GetAveragingCount(kContextCurrent));
  if (cSignalBufferMgr* mgr = signal->GetBufferMgr()) {
    const auto* all = reinterpret_cast<const uint16_t*>(mgr->GetTypedBuffer(kPerPointCounts));
    const int32_t capacity = mgr->GetTypedCapacity(kPerPointCounts) / 2;
    // With 1000 counts, a window of 200 from index 900 gets the 100 that exist.
    if (all != nullptr && first >= 0 && first < capacity) {
      counts = all + first;
      countsAvailable = std::min(count, capacity - first);
    }
  }
}

bool cComplEnsIter16::Empty(int32_t k) const {
  // Points beyond the fetched samples are empty, so a short fetch lengthens the gap.
  if (Data() == nullptr || k >= WalkCount()) return true;
  const short v = Data()[k * Stride()];
  return digital_ ? (static_cast<uint16_t>(v) & kDigitalValidBit) == 0 : v == Codes().noValue;
}

// The maximum follows every step, so a run still open at the end of the window is already
// included.
void cComplEnsIter16::Extend() { *maxRun = std::max(*maxRun, ++*runLength); }

// Called for every filled or finished point, whether or not a run was open, which makes otherCount
// a count of points and not of runs.
void cComplEnsIter16::Close() {
  *maxRun = std::max(*maxRun, *runLength);
  *runLength = 0;
  ++*otherCount;
}

void cComplEnsIter16::CountGaps(int32_t* inGap) {
  // A gap continues only if the same run counter is handed on: 3 empty points at the end of one
  // window and 2 at the start of the next make a gap of 5.
  if (inGap == nullptr || *inGap == 0) *runLength = 0;
  for (int32_t k = 0; k < points_; ++k) Empty(k) ? Extend() : Close();
  if (inGap != nullptr) *inGap = *runLength > 0 ? 1 : 0;
}

void cComplEnsIter16::CountTargetReached(int32_t* inRun) {
  if (inRun == nullptr || *inRun == 0) *runLength = 0;
  for (int32_t k = 0; k < points_; ++k) {
    // A point without a stored count is taken as 0, so it is unfinished and pulls the minimum to
    // 0. The minimum also includes the value the counter held on entry.
    const uint32_t c = k < countsAvailable ? counts[k] : 0;
    *minCount = std::min(*minCount, c);
    c < static_cast<uint32_t>(target_) ? Extend() : Close();
  }
  if (inRun != nullptr) *inRun = *runLength > 0 ? 1 : 0;
}

void cComplEnsIter16::CountPairGaps(const int16_t* other, int32_t otherPoints, int32_t n,
                                    uint32_t stepA, uint32_t stepB) {
  const int16_t noValue = static_cast<int16_t>(Codes().noValue);
  // The run length is not cleared first, so a gap already in the counter goes on.
  for (int32_t k = 0; k < n; ++k) {
    // The 64-bit product cannot overflow. A step of 32768 is half a sample and visits the indexes
    // 0, 0, 1, 1.
    const auto a = static_cast<int64_t>((static_cast<uint64_t>(k) * stepA) >> kFixedPointShift);
    const auto b = static_cast<int64_t>((static_cast<uint64_t>(k) * stepB) >> kFixedPointShift);
    const bool filledA = a < WalkCount() && !Empty(static_cast<int32_t>(a));
    const bool filledB = other != nullptr && b < otherPoints && other[b] != noValue;
    if (filledA && filledB) {
      ++*otherCount;
      *runLength = 0;
    } else {
      Extend();
    }
  }
}

// False for a window without points.
bool cComplEnsIter16::HasEmptyPoint() const {
  for (int32_t k = 0; k < points_; ++k)
    if (Empty(k)) return true;
  return false;
}

void cComplEnsIter16::MinimumCount() {
  for (int32_t k = 0; k < points_; ++k)
    *minCount = std::min<uint32_t>(*minCount, k < countsAvailable ? counts[k] : 0);
}
