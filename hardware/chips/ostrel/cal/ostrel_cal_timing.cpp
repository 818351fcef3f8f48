/*
 * Measures the moment at which each slice samples a periodic test signal and moves the timing
 * verniers until the slices are evenly spaced. A measurement acquires a record, finds the signal's
 * frequency, windows the samples, fits harmonics to each slice and turns their phases into time
 * errors. Run clears the verniers, aligns the two chips of a pair, then makes the major passes and
 * after them the minor ones, each applying its result before the next measures. The stages hand
 * their data on through record_, frequency_, phase_ and sliceTimes_, so their order matters. The
 * global settings are shared as well: Prepare sets the sample rate and AlignChips switches the
 * align mode.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_timing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "acquisition/board_id.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "calibration/numeric/xy_data.h"
#include "hardware/chips/ostrel/ostrel_acq_rec.h"
#include "hardware/chips/ostrel/ostrel_if.h"

sOstrelTimingSettings g_OstrelTimingSettings;

namespace ostrel_cal_timing {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kQuarterPeriod = 0.25;
constexpr double kLeastSpacing = 0.95;
constexpr double kMostSpacing = 1.05;
constexpr int32_t kTopCode = 255;
constexpr double kLowFraction = 0.35;
constexpr double kSingleRate = 20e9;
constexpr double kPairRate = 40e9;
constexpr double kSingleSpacing = 50e-12;
constexpr double kPairSpacing = 25e-12;
constexpr double kAlignTarget = -25e-12;
constexpr double kChipAdjustPerSecond = 1.6e12;
constexpr int32_t kAlignRounds = 3;
constexpr int32_t kMajorsPerLine = 5;
constexpr int32_t kMinorsPerLine = 8;
constexpr double kPicoseconds = 1e12;
// The window's coefficients.
constexpr double kW0 = 0.9994984, kW1 = 0.955728, kW2 = 0.539289, kW3 = 0.091581;

struct sBoardHarmonics {
  int32_t boardId;
  uint32_t first, second;
};
constexpr sBoardHarmonics kBoardHarmonics[] = {
    {24, 1, 11}, {25, 1, 9}, {26, 1, 5}, {27, 13, 15}, {28, 1, 5}};
constexpr uint32_t kDefaultHarmonics[] = {1, 11};
constexpr uint32_t kAlignHarmonics[] = {1, 3};
constexpr uint32_t kPairHarmonics[] = {13, 15};

double WindowWeight(double x) {
  return kW0 + 2.0 * (kW1 * std::cos(kTwoPi * x) + kW2 * std::cos(2.0 * kTwoPi * x) +
                      kW3 * std::cos(3.0 * kTwoPi * x));
}

// Gaussian elimination with partial pivoting of an n x (n + 1) system; false at a zero pivot.
bool SolvePivoted(std::vector<double>& m, int32_t n, double* x) {
  // Rows lie one after another with the right-hand side in the last column. The system is
  // overwritten, so a caller that needs it again must pass a copy.
  const int32_t w = n + 1;
  for (int32_t i = 0; i < n; ++i) {
    int32_t best = i;
    for (int32_t r = i + 1; r < n; ++r)
      if (std::fabs(m[r * w + i]) > std::fabs(m[best * w + i])) best = r;
    // If even the largest remaining entry is zero the whole column is zero and there is no unique
    // solution.
    if (m[best * w + i] == 0.0) return false;
    if (best != i)
      for (int32_t c = 0; c < w; ++c) std::swap(m[i * w + c], m[best * w + c]);
    for (int32_t r = i + 1; r < n; ++r) {
      const double f = m[r * w + i] / m[i * w + i];
      for (int32_t c = i; c < w; ++c) m[r * w + c] -= f * m[i * w + c];
    }
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    double v = m[i * w + n];
    for (int32_t c = i + 1; c < n; ++c) v -= m[i * w + c] * x[c];
    x[i] = v / m[i * w + i];
  }
  return true;
}

void LogAdjustments(const char* head, const int32_t* adj, int32_t count, int32_t perLine) {
  for (int32_t i = 0; i < count; i += perLine) {
    char line[256];
    int32_t used = std::snprintf(line, sizeof line, "%s", head);
    // The limit of 240 leaves room in the buffer for one more number, even an 11-character one.
    for (int32_t k = i; k < std::min(count, i + perLine) && used < 240; ++k)
      used += std::snprintf(line + used, sizeof line - used, "%+4d", adj[k]);
    CalLogPrintf("%s", line);
  }
}

// The candidate of one rounding offset: the new values and their largest |value|.
int32_t Candidate(const double* shift, const int32_t* old, int32_t count, double o,
                  int32_t* out) {
  int32_t excursion = 0;
  for (int32_t g = 0; g < count; ++g) {
    out[g] = old[g] + static_cast<int32_t>(std::floor(shift[g] + o));
    excursion = std::max(excursion, std::abs(static_cast<int32_t>(std::trunc(out[g] + 0.5))));
  }
  return excursion;
}

// Tries two rounding offsets on all the shifts and keeps the set with the smaller excursion, the
// 0.25 one on a tie. With old values 10 and 0 and shifts 2.3 and 0, offset 0.25 gives 12 and 0
// while 0.75 gives 13 and 0, so the first is taken with an excursion of 12 and a midpoint of 6.
// Values beyond the limits are written unclamped and only flagged.
sOstrelVernierSolve Choose(const double* shift, int32_t* verniers, int32_t count) {
  std::vector<int32_t> a(count), b(count);
  const int32_t ea = Candidate(shift, verniers, count, 0.25, a.data());
  const int32_t eb = Candidate(shift, verniers, count, 0.75, b.data());
  const std::vector<int32_t>& pick = eb < ea ? b : a;
  sOstrelVernierSolve r;
  r.excursion = std::min(ea, eb);
  int32_t lo = pick[0], hi = pick[0];
  for (int32_t g = 0; g < count; ++g) {
    verniers[g] = pick[g];
    lo = std::min(lo, pick[g]);
    hi = std::max(hi, pick[g]);
    if (pick[g] > cOstrelTimingCalStep::kMostVernier ||
        pick[g] < cOstrelTimingCalStep::kLeastVernier)
      r.outOfRange = true;
  }
  r.midpoint = (hi + lo) / 2.0;
  return r;
}
}  // namespace ostrel_cal_timing

// A board that is not in the table gets harmonics 1 and 11.
std::vector<uint32_t> cOstrelTimingCalStep::HarmonicsForBoard(int32_t boardId) {
  using namespace ostrel_cal_timing;
  for (const sBoardHarmonics& b : kBoardHarmonics)
    if (b.boardId == boardId) return {b.first, b.second};
  return {std::begin(kDefaultHarmonics), std::end(kDefaultHarmonics)};
}

cOstrelTimingCalStep::cOstrelTimingCalStep(const sOstrelStepSetup& setup)
    : cOstrelCalStep(setup), harmonics_(HarmonicsForBoard(GetAcqBoardId())) {}

cOstrelTimingCalStep::~cOstrelTimingCalStep() = default;

// The harmonic is an index into harmonics_, not the harmonic's number; before Prepare has sized
// the arrays the answer is 0.
double cOstrelTimingCalStep::GetAmplitude(int32_t slice, int32_t harmonic) const {
  const size_t i = static_cast<size_t>(slice) * harmonics_.size() + harmonic;
  return i < amplitude_.size() ? amplitude_[i] : 0.0;
}
double cOstrelTimingCalStep::GetPhaseTime(int32_t slice, int32_t harmonic) const {
  const size_t i = static_cast<size_t>(slice) * harmonics_.size() + harmonic;
  return i < phase_.size() ? phase_[i] : 0.0;
}

// Must be called again whenever harmonics_ changes, because the amplitude and phase arrays are
// sized by it.
void cOstrelTimingCalStep::Prepare() {
  using namespace ostrel_cal_timing;
  g_OstrelTimingSettings.sampleRate = interleaved_ ? kPairRate : kSingleRate;
  frequency_ = 0.0;
  std::fill(std::begin(sliceTimes_), std::end(sliceTimes_), DBL_MAX);
  record_ = std::make_unique<cOstrelAcqRec>(1, slices_ * kRecordRounds, 0, 0, kOstrelCalSlices);
  amplitude_.assign(static_cast<size_t>(slices_) * harmonics_.size(), 0.0);
  phase_.assign(static_cast<size_t>(slices_) * harmonics_.size(), 0.0);
}

// Works in two steps: the centres of the signal's low parts give a first period, then a line
// through the low samples corrects it. Entries with code 0 are skipped throughout. The result is
// 0.0 when no frequency can be given.
double cOstrelTimingCalStep::FindFrequency(const sOstrelSampleEntry* e, int32_t count,
                                           int32_t first, int32_t stride,
                                           const sOstrelTimingSettings& settings) {
  using namespace ostrel_cal_timing;
  const double fNom = settings.nominalFrequency;
  int32_t lo = INT32_MAX, hi = 0;
  for (int32_t i = first; i < count; i += stride)
    if (e[i].code != 0) {
      lo = std::min(lo, e[i].code);
      hi = std::max(hi, e[i].code);
    }
  // No samples, a negative code or one at the top of the range ends the search, as a clipped
  // signal would falsify the level and the centres.
  if (hi == 0 || lo < 1 || hi >= kTopCode) return 0.0;
  // Codes from 20 to 201 give a level of 111.
  const int32_t level = static_cast<int32_t>(std::floor((hi + lo + 1) * 0.5));
  const double skip = kQuarterPeriod / fNom;
  bool wantFalling = true;
  double falling = 0.0, skipUntil = -DBL_MAX;
  int32_t n = 0;
  double sum = 0.0, firstCentre = 0.0, lastCentre = 0.0;
  double minSpacing = DBL_MAX, maxSpacing = 0.0;
  int32_t prev = -1;
  for (int32_t i = first; i < count; i += stride) {
    if (e[i].code == 0) continue;
    if (e[i].time < skipUntil) continue;
    if (prev >= 0) {
      const int32_t a = e[prev].code, b = e[i].code;
      // A falling crossing opens a low part and the next rising one closes it, so a record that
      // starts inside a low part ignores that first rise.
      const bool crossed = wantFalling ? (a >= level && b < level) : (a <= level && b > level);
      if (crossed) {
        // Interpolates between the two samples: going from 130 to 100 with a level of 115 puts the
        // crossing halfway. The crossing test guarantees that the codes differ.
        const double t = e[prev].time + (e[i].time - e[prev].time) * (level - a) / (b - a);
        if (wantFalling) {
          falling = t;
        } else {
          const double c = (falling + t) / 2.0;
          if (n > 0) {
            const double spacing = c - lastCentre;
            if (spacing < minSpacing) {
              minSpacing = spacing;
              if (spacing < kLeastSpacing / fNom) CalLogPrintf("Error %d", i);
            }
            maxSpacing = std::max(maxSpacing, spacing);
          } else {
            firstCentre = c;
          }
          lastCentre = c;
          sum += c;
          ++n;
        }
        wantFalling = !wantFalling;
        // Samples within a quarter of the nominal period after a crossing are passed over, so
        // noise around the level is not taken for the next crossing. Clearing prev keeps the
        // sample before the gap from being paired with the one after it.
        skipUntil = t + skip;
        prev = -1;
        continue;
      }
    }
    prev = i;
  }
  // One centre gives no spacing, so at least two are needed.
  if (n < 2) return 0.0;
  if (settings.spacingCheck && (minSpacing < kLeastSpacing / fNom || maxSpacing > kMostSpacing / fNom))
    return 0.0;
  const double period = (lastCentre - firstCentre) / (n - 1);
  const double k = n % 2 ? 1.5 : 1.0;
  // Shifts time so that the low centres fall in the middle of a period, where the remainder below
  // does not wrap. The mean of an even number of centres lies half a period off them, hence the
  // two values of k. With period 100, centres 30, 130 and 230 have the mean 130, so u is 20 and 30
  // moves to 50; centres 30 and 130 have the mean 80 and again give 20.
  const double u = std::fmod(k * period - std::fmod(sum / n, period), period);
  // Keeps the lower 65 percent of the range: codes from 40 to 201 give a limit of 144.
  const int32_t v = static_cast<int32_t>(std::floor(hi - (hi - lo) * kLowFraction));
  sLineFitSums fit;
  for (int32_t i = first; i < count; i += stride)
    if (e[i].code > 0 && e[i].code <= v) {
      const double x = e[i].time + u;
      fit.Add(x, std::fmod(x, period));
    }
  double line[2] = {0.0, 0.0};
  if (!fit.Solve(line)) return 0.0;
  // If the true period is T and the estimate P, the remainder drifts by T - P each period, a slope
  // of 1 - P/T. One minus the slope, divided by P, is then exactly 1/T.
  return (1.0 - line[1]) / period;
}

void cOstrelTimingCalStep::Window() {
  using namespace ostrel_cal_timing;
  sOstrelSampleRec* rec = record_->Samples(0);
  const int32_t periodSamples =
      static_cast<int32_t>(g_OstrelTimingSettings.sampleRate / frequency_);
  if (periodSamples <= 0) return;
  int32_t length = rec->count;
  // Cuts the record to whole signal periods and then to whole rounds of the slices. With 130
  // samples a period, 80 slices and 8000 samples, 61 periods make 7930, and 99 rounds leave 7920.
  // A record shorter than one period ends with a count of 0, which MeasureSliceTimes rejects.
  length = slices_ * ((periodSamples * (length / periodSamples)) / slices_);
  const int32_t rounds = length / slices_;
  for (int32_t i = 0; i < rounds; ++i) {
    // The weight belongs to the round, so all slices are windowed alike and their phases stay
    // comparable.
    const double w = WindowWeight(rounds > 1 ? static_cast<double>(i) / (rounds - 1) - 0.5 : 0.0);
    for (int32_t s = 0; s < slices_; ++s) {
      sOstrelSampleEntry& e = rec->entries[static_cast<size_t>(i) * slices_ + s];
      e.weighted = w * e.code;
    }
  }
  rec->count = length;
}

// Fits a sine and a cosine for each harmonic plus a constant to every slice by least squares. Each
// slice uses the same time axis, that of its round, so the matrix is built once and a slice's own
// delay appears as phase.
bool cOstrelTimingCalStep::FitSlices() {
  using namespace ostrel_cal_timing;
  const sOstrelSampleRec* rec = record_->Samples(0);
  const int32_t h = static_cast<int32_t>(harmonics_.size());
  const int32_t n = 2 * h + 1;
  const int32_t rounds = rec->count / slices_;
  const double rate = g_OstrelTimingSettings.sampleRate;
  std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
  std::vector<double> basis(static_cast<size_t>(rounds) * n, 0.0);
  double sinK[kMaxHarmonic + 1], cosK[kMaxHarmonic + 1];
  int32_t top = 0;
  for (uint32_t hk : harmonics_) top = std::max(top, static_cast<int32_t>(hk));
  top = std::min(top, static_cast<int32_t>(kMaxHarmonic));
  for (int32_t i = 0; i < rounds; ++i) {
    const double theta = kTwoPi * frequency_ * i * slices_ / rate;
    const double c1 = std::cos(theta), s1 = std::sin(theta);
    sinK[0] = 0.0;
    cosK[0] = 1.0;
    sinK[1] = s1;
    cosK[1] = c1;
    for (int32_t k = 1; k < top; ++k) {
      // The sines and cosines of the multiples come from the recurrence sin((k+1)t) = 2 cos(t)
      // sin(kt) - sin((k-1)t) and its cosine twin, so each round needs just one call of each
      // function.
      sinK[k + 1] = 2.0 * c1 * sinK[k] - sinK[k - 1];
      cosK[k + 1] = 2.0 * c1 * cosK[k] - cosK[k - 1];
    }
    double* b = &basis[static_cast<size_t>(i) * n];
    for (int32_t j = 0; j < h; ++j) {
      const int32_t k = std::min(static_cast<int32_t>(harmonics_[j]), top);
      b[j] = sinK[k];
      b[h + j] = cosK[k];
    }
    b[2 * h] = 1.0;
    for (int32_t r = 0; r < n; ++r)
      for (int32_t c = r; c < n; ++c) a[r * n + c] += b[r] * b[c];
  }
  // Only the upper triangle was summed; the matrix is symmetric, so the rest is copied.
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < r; ++c) a[r * n + c] = a[c * n + r];
  std::vector<double> work(static_cast<size_t>(n) * (n + 1));
  std::vector<double> rhs(n), x(n);
  for (int32_t s = 0; s < slices_; ++s) {
    std::fill(rhs.begin(), rhs.end(), 0.0);
    for (int32_t i = 0; i < rounds; ++i) {
      const double y = rec->entries[static_cast<size_t>(i) * slices_ + s].weighted;
      const double* b = &basis[static_cast<size_t>(i) * n];
      for (int32_t k = 0; k < n; ++k) rhs[k] += b[k] * y;
    }
    for (int32_t r = 0; r < n; ++r) {
      // The solver destroys its input, so each slice gets a fresh copy of the shared matrix.
      for (int32_t c = 0; c < n; ++c) work[r * (n + 1) + c] = a[r * n + c];
      work[r * (n + 1) + n] = rhs[r];
    }
    if (!SolvePivoted(work, n, x.data())) {
      CalLogPrintf("Singular Matrix");
      return false;
    }
    for (int32_t j = 0; j < h; ++j) {
      // A slice that samples later by t has the cosine part cos(wt) and the sine part -sin(wt), so
      // the negated angle divided by w gives +t. The angle covers one turn only, which leaves the
      // time within half a period of the harmonic either way; Unwrap removes that ambiguity.
      const double sc = x[j], cc = x[h + j];
      phase_[static_cast<size_t>(s) * h + j] =
          -std::atan2(sc, cc) / (kTwoPi * frequency_ * harmonics_[j]);
      amplitude_[static_cast<size_t>(s) * h + j] = std::sqrt(sc * sc + cc * cc);
    }
  }
  return true;
}

void cOstrelTimingCalStep::Unwrap() {
  const int32_t h = static_cast<int32_t>(harmonics_.size());
  auto ph = [&](int32_t s, int32_t j) -> double& { return phase_[static_cast<size_t>(s) * h + j]; };
  if (!interleaved_) {
    // Times must rise from slice to slice, so a drop means the angle wrapped, and a period is
    // added to this slice and all later ones. With a period of 300 ps, times of 100, 150 and -100
    // become 0, 50 and -200, and the last is raised to 100. One period at most is added at each
    // slice, so neighbours must lie less than a period apart.
    const double ref = ph(0, 0);
    for (int32_t j = 0; j < h; ++j) {
      const double period = 1.0 / (harmonics_[j] * frequency_);
      ph(0, j) -= ref;
      double d = -ref;
      for (int32_t s = 1; s < slices_; ++s) {
        ph(s, j) += d;
        if (ph(s, j) < ph(s - 1, j)) {
          ph(s, j) += period;
          d += period;
        }
      }
    }
    return;
  }
  // Even and odd slices belong to different chips, so each set is unwrapped on its own in steps of
  // two.
  for (int32_t firstSlice = 0; firstSlice < 2; ++firstSlice)
    for (int32_t j = 0; j < h; ++j) {
      const double period = 1.0 / (harmonics_[j] * frequency_);
      double d = 0.0;
      // If the first two slices lie more than half a period apart, the negative one is raised by a
      // period so that both chips start on the same turn.
      if (std::fabs(ph(0, j) - ph(1, j)) > period / 2.0 && ph(firstSlice, j) < 0.0) d = period;
      ph(firstSlice, j) += d;
      for (int32_t s = firstSlice + 2; s < slices_; s += 2) {
        ph(s, j) += d;
        if (ph(s, j) < ph(s - 2, j)) {
          ph(s, j) += period;
          d += period;
        }
      }
    }
}

double cOstrelTimingCalStep::SliceTimesFromPhases() {
  using namespace ostrel_cal_timing;
  const int32_t h = static_cast<int32_t>(harmonics_.size());
  const double spacing = interleaved_ ? kPairSpacing : kSingleSpacing;
  sliceTimes_[0] = 0.0;
  double lo = 0.0, hi = 0.0;
  for (int32_t s = 1; s < slices_; ++s) {
    double sum = 0.0;
    for (int32_t j = 0; j < h; ++j) sum += GetPhaseTime(s, j) - GetPhaseTime(0, j);
    double t = sum / h;
    // Outside align mode the ideal position is taken off, leaving the error: slice 3 of a single
    // chip is due at 150 ps, so 152 ps leaves +2. Align mode keeps the full times for the line
    // fits of AdjustChips.
    if (!g_OstrelTimingSettings.alignMode) t -= s * spacing;
    sliceTimes_[s] = t;
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  // Centres the errors: a range of -2 to +6 ps becomes -4 to +4, and 4 is returned as the spread.
  for (int32_t s = 0; s < slices_; ++s) sliceTimes_[s] -= (hi + lo) / 2.0;
  return (hi - lo) / 2.0;
}

// The slice times are averaged over the measurements, at least one, while the spread is that of
// the last. A non-zero answer of the acquisition is passed on unchanged.
int32_t cOstrelTimingCalStep::MeasureSliceTimes(double* spread) {
  const int32_t measurements = std::max(1, g_OstrelTimingSettings.measurements);
  std::vector<double> sum(slices_, 0.0);
  double lastSpread = 0.0;
  for (int32_t m = 0; m < measurements; ++m) {
    if (!record_) Prepare();
    sOstrelSampleRec* rec = record_->Samples(0);
    // Window shortened the count in the previous measurement, so the full length is put back
    // before acquiring.
    rec->count = static_cast<int32_t>(rec->entries.size());
    const int32_t acquired = AcquireRecord(*record_);
    if (acquired != 0) return acquired;
    // For a pair only the odd slices, those of one chip, are searched, so an offset between the
    // chips cannot disturb the crossings.
    frequency_ = FindFrequency(rec->entries.data(), rec->count, interleaved_ ? 1 : 0,
                               interleaved_ ? 2 : 1, g_OstrelTimingSettings);
    if (frequency_ <= 0.0) {
      CalLogPrintf("Failed to Find Frequency");
      return kOstrelStepFailed;
    }
    Window();
    if (rec->count < slices_ || !FitSlices()) return kOstrelStepFailed;
    Unwrap();
    lastSpread = SliceTimesFromPhases();
    for (int32_t s = 0; s < slices_; ++s) sum[s] += sliceTimes_[s];
  }
  for (int32_t s = 0; s < slices_; ++s) sliceTimes_[s] = sum[s] / measurements;
  if (spread) *spread = lastSpread;
  return kOstrelStepPassed;
}

// A major vernier moves every slice whose number matches it modulo the group count: with 80 slices
// and 20 groups, number 3 moves slices 3, 23, 43 and 63. The middle of their extremes is brought
// to the common centre. Middles of +3 and -1 ps have their centre at 1, so with a step of 2 ps the
// shifts are -1 and +1.
sOstrelVernierSolve cOstrelTimingCalStep::SolveMajor(const double* times, int32_t slices,
                                                     int32_t groups, double step,
                                                     int32_t* verniers) {
  using namespace ostrel_cal_timing;
  std::vector<double> mid(groups, 0.0);
  for (int32_t g = 0; g < groups; ++g) {
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int32_t s = g; s < slices; s += groups) {
      lo = std::min(lo, times[s]);
      hi = std::max(hi, times[s]);
    }
    mid[g] = (hi + lo) / 2.0;
  }
  const double lo = *std::min_element(mid.begin(), mid.end());
  const double hi = *std::max_element(mid.begin(), mid.end());
  const double centre = (hi + lo) / 2.0;
  std::vector<double> shift(groups);
  for (int32_t g = 0; g < groups; ++g) shift[g] = -(mid[g] - centre) / step;
  sOstrelVernierSolve r = Choose(shift.data(), verniers, groups);
  r.spread = (hi - lo) / 2.0;
  if (r.outOfRange) CalLogPrintf("Major Timing Vernier is out of range");
  return r;
}

// The times are used as they come, since SliceTimesFromPhases has centred them. The spread is not
// filled in here, so Pass logs the measured one.
sOstrelVernierSolve cOstrelTimingCalStep::SolveMinor(const double* times, int32_t slices,
                                                     double step, int32_t* verniers) {
  using namespace ostrel_cal_timing;
  std::vector<double> shift(slices);
  for (int32_t s = 0; s < slices; ++s) shift[s] = -times[s] / step;
  sOstrelVernierSolve r = Choose(shift.data(), verniers, slices);
  if (r.outOfRange) CalLogPrintf("Minor Timing Vernier is out of range");
  return r;
}

int32_t cOstrelTimingCalStep::Pass(bool major, int32_t pass, double* harmonicSum) {
  using namespace ostrel_cal_timing;
  if (const int32_t cancel = CalProgress(0)) return cancel;
  CalLogPrintf(major ? "MajorPass %d:" : "MinorPass %d:", pass);
  double spread = 0.0;
  if (const int32_t r = MeasureSliceTimes(&spread)) return r;
  const int32_t count = major ? majors_ : slices_;
  int32_t* verniers = major ? MajorVernierValues() : MinorVernierValues();
  // The solvers overwrite the block's verniers in place, so the old values are copied for the
  // adjustment log.
  std::vector<int32_t> old(verniers, verniers + count);
  const sOstrelVernierSolve r =
      major ? SolveMajor(sliceTimes_, slices_, majors_, g_OstrelTimingSettings.majorStep, verniers)
            : SolveMinor(sliceTimes_, slices_, g_OstrelTimingSettings.minorStep, verniers);
  std::vector<int32_t> adj(count);
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    adj[i] = verniers[i] - old[i];
    sum += std::abs(adj[i]);
  }
  if (major) {
    CalLogPrintf("  AptErr[Major]= +-%6.2fps  Excrsn=%3d  Midpt=%+6.1f #adj=%d",
                 r.spread * kPicoseconds, r.excursion, r.midpoint, sum);
    LogAdjustments("  MajorAdjst:", adj.data(), count, kMajorsPerLine);
  } else {
    minorAdjustSum_ = sum;
    CalLogPrintf("  AptErr[Slice]= +-%6.2fps  Excrsn=%3d  Midpt=%+6.1f #adj=%d",
                 spread * kPicoseconds, r.excursion, r.midpoint, sum);
    LogAdjustments("  MinorAdjst:", adj.data(), count, kMinorsPerLine);
  }
  // Values out of range end the pass before they are applied to the chip.
  if (r.outOfRange) return kOstrelStepFailed;
  ApplyCalData();
  if (harmonics_.size() > 1)
    for (int32_t s = 0; s < slices_; ++s) *harmonicSum += GetAmplitude(s, 1);
  return kOstrelStepPassed;
}

// The steps are halved because AdjustChips moves both chips, in opposite directions. An error of
// 10.5 ps gives 16.8, cut to 16, so each chip moves by 8; errors below 1.25 ps give 0.
bool cOstrelTimingCalStep::ChipAdjustment(double error, int32_t* adjust) {
  using namespace ostrel_cal_timing;
  *adjust = static_cast<int32_t>(std::trunc(error * kChipAdjustPerSecond)) / 2;
  return *adjust <= kMostChipAdjust && *adjust >= -kMostChipAdjust;
}

// Starts both chips from the centre and repeats measuring and correcting, moving them by equal and
// opposite amounts so that the sum of the two settings stays the same.
int32_t cOstrelTimingCalStep::AdjustChips(double target, int32_t* first, int32_t* second) {
  using namespace ostrel_cal_timing;
  int32_t a = kChipTimeCentre, b = kChipTimeCentre;
  pairBlock_->chipTimeDac[0] = a;
  pairBlock_->chipTimeDac[1] = b;
  ApplyCalData();
  for (int32_t round = 0; round < kAlignRounds; ++round) {
    if (const int32_t r = MeasureSliceTimes(nullptr)) return r;
    cXYData odd, even;
    for (int32_t s = 0; s < slices_; ++s) (s % 2 ? odd : even).AddPoint(s, sliceTimes_[s]);
    double lineOdd[2] = {0.0, 0.0}, lineEven[2] = {0.0, 0.0};
    odd.FitLinear(lineOdd);
    even.FitLinear(lineEven);
    // The line constants give each chip's time at slice position 0. A target of 0 puts odd and
    // even slices on one line, evenly interleaved; the target of -25 ps brings each odd slice onto
    // the even slice before it.
    const double e = lineOdd[0] - lineEven[0] - target;
    int32_t adjust = 0;
    if (!ChipAdjustment(e, &adjust)) {
      CalLogPrintf("Difference in time between the two Ostrels is too great");
      return kOstrelStepFailed;
    }
    CalLogPrintf("AbsTime Adjustment = %d", adjust);
    a += adjust;
    b -= adjust;
    pairBlock_->chipTimeDac[0] = a;
    pairBlock_->chipTimeDac[1] = b;
    ApplyCalData();
  }
  *first = a;
  *second = b;
  return kOstrelStepPassed;
}

int32_t cOstrelTimingCalStep::AlignChips() {
  using namespace ostrel_cal_timing;
  // The measurements in AdjustChips need the full slice times, so this mode holds until both
  // alignments are over.
  g_OstrelTimingSettings.alignMode = true;
  harmonics_.assign(std::begin(kAlignHarmonics), std::end(kAlignHarmonics));
  Prepare();
  int32_t a0 = 0, b0 = 0, a1 = 0, b1 = 0;
  int32_t result = AdjustChips(0.0, &a0, &b0);
  if (result == 0) result = AdjustChips(kAlignTarget, &a1, &b1);
  if (result == 0) {
    // The second alignment overwrote the chip times, so the first result is put back and the
    // second is kept apart.
    pairBlock_->chipTimeDac[0] = a0;
    pairBlock_->chipTimeDac[1] = b0;
    pairBlock_->secondPassTimeDac[0] = a1;
    pairBlock_->secondPassTimeDac[1] = b1;
  }
  // Done after a failure too, so the step leaves with the pair's harmonics, arrays that fit them
  // and align mode off. For a pair these replace the harmonics chosen by board.
  harmonics_.assign(std::begin(kPairHarmonics), std::end(kPairHarmonics));
  Prepare();
  ApplyCalData();
  g_OstrelTimingSettings.alignMode = false;
  return result;
}

int32_t cOstrelTimingCalStep::Run() {
  CalLogPrintf("*** Ostrel Timing ***");
  Prepare();
  // The verniers are cleared in the block and applied before any measurement, so the corrections
  // build up from zero.
  std::fill(MinorVernierValues(), MinorVernierValues() + slices_, 0);
  std::fill(MajorVernierValues(), MajorVernierValues() + majors_, 0);
  SetInputMode(cOstrelIF::kInputTiming);
  ApplyCalData();
  RouteTimingSignal();
  CalLogPrintf("%s", "");
  if (interleaved_)
    if (const int32_t r = AlignChips()) return r;
  double harmonicSum = 0.0;
  int32_t passes = 0;
  // passes counts on through both loops, as the harmonic sum covers major and minor passes alike.
  for (int32_t p = 1; p <= g_OstrelTimingSettings.majorPasses; ++p, ++passes)
    if (const int32_t r = Pass(true, p, &harmonicSum)) return r;
  CalLogPrintf("%s", "");
  for (int32_t p = 1; p <= g_OstrelTimingSettings.minorPasses; ++p, ++passes)
    if (const int32_t r = Pass(false, p, &harmonicSum)) return r;
  CalLogPrintf("Magnitude of Highest Harmonic = %e",
               passes > 0 ? harmonicSum / slices_ / passes : 0.0);
  RestoreFrontEnd();
  SetCalFrontEnd();
  return kOstrelStepPassed;
}
