/*
 * Steps an edge marker, converts sample codes and supplies the arithmetic around a spectral
 * transform. Apart from the layout word and the shared values near the end, results depend on the
 * arguments and the record passed in. The record's owner allocates the tables and sets the fields
 * after a reset, before asking for scale, span or reference level. Paired engines exchange values
 * by a store from one record, then a load into both.
 */
#include "signals/analysis_kernels.h"

#include <cmath>
#include <limits>

#include "core/signal_categories.h"
#include "signals/base_signal.h"

std::atomic<int32_t> EdgeListLayout{2};

// Forward steps run through a cycle of six states, and stepping back reverses it. With layout 2,
// (index 1, type 2, mode 2) goes to mode 3, mode 4, type 3, mode 3, mode 2, then index 2 with type
// 2. The index changes just where the step crosses from one pair to the next, which the layout
// decides. There is no upper limit on the index here.
sEdgeStep StepEdgeMarker(bool back, int32_t index, int32_t edgeType, int32_t slopeMode, int32_t layout) {
  sEdgeStep r{index, edgeType, slopeMode};
  switch (slopeMode) {
    case 2:
      if (edgeType == 2) {
        if (!back) {
          r.slopeMode = 3;
        } else if (layout == 2) {
          // The first edge of the list is of this polarity: stepping back moves to the previous
          // pair, and there is none before index 1.
          if (index > 1) {
            r.index = index - 1;
            r.edgeType = 3;
          }
        } else {
          r.edgeType = 3;
        }
      } else if (edgeType == 3) {
        if (back) {
          r.slopeMode = 3;
        } else {
          r.edgeType = 2;
          if (layout == 2) r.index = index + 1;
        }
      }
      break;
    case 3:
      if (edgeType == 2) r.slopeMode = back ? 2 : 4;
      else if (edgeType == 3) r.slopeMode = back ? 4 : 2;
      break;
    case 4:
      if (edgeType == 2) {
        if (back) {
          r.slopeMode = 3;
        } else {
          r.edgeType = 3;
          if (layout == 3) r.index = index + 1;
        }
      } else if (edgeType == 3) {
        if (!back) {
          r.slopeMode = 3;
        } else if (layout == 3) {
          // With layout 3 the pair starts with type 3, so this is the crossing to the previous
          // pair; at index 1 the marker stays put.
          if (index > 1) {
            r.index = index - 1;
            r.edgeType = 2;
          }
        } else {
          r.edgeType = 2;
        }
      }
      break;
    default:
      break;
  }
  return r;
}

sEdgeStep StepEdgeMarker(bool back, int32_t index, int32_t edgeType, int32_t slopeMode) {
  return StepEdgeMarker(back, index, edgeType, slopeMode, EdgeListLayout.load(std::memory_order_relaxed));
}

int64_t RoundToInt(double x) {
  const double r = x < 0 ? x - 0.5 : x + 0.5;
  // Values outside the 64-bit range cannot be converted; they stop at its ends.
  if (std::isnan(r)) return 0;
  // The literal rounds to 2^63 as a double, one past the largest int64_t, so equality must be
  // caught too.
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

void RoundToCode16(double x, int16_t& code) {
  int64_t v = RoundToInt(x);
  // Limiting comes before the narrowing, which would otherwise wrap: 40000 would become -25536
  // instead of 30720.
  if (v > kCode16Top) v = kCode16Top;
  if (v < kCode16Bottom) v = kCode16Bottom;
  code = static_cast<int16_t>(v);
}

float Code16Value(int16_t code, float offset) {
  const int32_t c = code;
  // Ordinary codes, negative ones included, leave first; the reserved ranges are then tested from
  // the top down, because an above-range code also passes the below-range test.
  if (c < kCode16NoData) return offset + static_cast<float>(c);
  if (c >= kCode16AboveRange) return offset + static_cast<float>(kCode16Top);
  if (c >= kCode16BelowRange) return offset + static_cast<float>(kCode16Bottom);
  return 0.0f;
}

int32_t SizeFromShift(int32_t n) {
  // 16 << 26 is 2^30; one more shift would not fit in int32_t.
  if (n < 0 || n > 26) return 0;
  return 16 << n;
}

int32_t CeilLog2(int32_t n) {
  int32_t k = 0;
  while (k < 31 && (int64_t{1} << k) < n) ++k;
  return k;
}

sComplexF& ComplexMul(sComplexF& out, const sComplexF& a, float bRe, float bIm) {
  // Both parts are computed before either is stored, so out may be the same object as a.
  const float re = a.re * bRe - a.im * bIm;
  const float im = bRe * a.im + a.re * bIm;
  out.re = re;
  out.im = im;
  return out;
}

sComplexF& ComplexAdd(sComplexF& out, const sComplexF& a, const sComplexF& b) {
  out.re = a.re + b.re;
  out.im = a.im + b.im;
  return out;
}

sComplexF& ComplexSub(sComplexF& out, const sComplexF& a, const sComplexF& b) {
  out.re = a.re - b.re;
  out.im = a.im - b.im;
  return out;
}

void FillCosineTable(int32_t n, float* out, int32_t count) {
  if (n == 0 || out == nullptr) return;
  const long double c = std::cos(2.0L * 3.14159265358979323846264338327950288L / n);
  long double y0 = 1.0L;
  long double y1 = c;
  for (int32_t written = 0; written < count; written += 2) {
    out[written] = static_cast<float>(y0);
    out[written + 1] = static_cast<float>(y1);
    // Uses cos((k+1)t) = 2 cos(t) cos(kt) - cos((k-1)t), and the second line needs the y0 just
    // updated. For n = 6 the entries run 1, 0.5, -0.5, -1. Errors carry from entry to entry, so
    // values are narrowed only when stored.
    y0 = 2.0L * c * y1 - y0;
    y1 = 2.0L * c * y0 - y1;
  }
}

// Adds one with the carry running from the top bit downwards. With m = 4 the order is 0, 4, 2, 6,
// 1, 5, 3, 7 and back to 0, where m reaching 0 ends the loop.
int32_t NextReversedIndex(int32_t j, int32_t m) {
  j ^= m;
  while ((j & m) == 0 && m != 0) {
    m >>= 1;
    j ^= m;
  }
  return j;
}

// The reverse walk: a bit that turns from 0 to 1 borrows from the next lower one, so 0 wraps to 7
// when m = 4.
int32_t PrevReversedIndex(int32_t j, int32_t m) {
  j ^= m;
  while ((j & m) != 0 && m != 0) {
    m >>= 1;
    j ^= m;
  }
  return j;
}

double AdvanceRecurrence(double a, double p, double q, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const double y = a * q - p;
    p = q;
    q = y;
  }
  return q;
}

void FirstButterflyPass(int32_t n, sComplexF* data) {
  const int32_t pairs = (n + 1) / 2;
  for (int32_t i = 0; i < pairs; ++i) {
    sComplexF& x = data[2 * i];
    sComplexF& y = data[2 * i + 1];
    const sComplexF sum{x.re + y.re, x.im + y.im};
    const sComplexF diff{x.re - y.re, x.im - y.im};
    x = sum;
    y = diff;
  }
}

void ResetEngine(SpectralEngineRecord& e) {
  e.word0 = 0;
  e.word1 = 0;
  e.source = nullptr;
  e.output = nullptr;
  e.samples = nullptr;
  e.word2 = 0;
  e.window = 3;
  e.scaleMode = 2;
  e.wordA = e.wordB = e.wordC = e.wordD = -1;
  e.shared0 = 0;
  e.shared1 = 0.0f;
  e.shared2 = 0;
  // Unlike a new record's 0, this offset swamps any ordinary code, so the owner must set it before
  // samples are read.
  e.codeOffset = std::numeric_limits<float>::max();
  e.word3 = 0;
  e.word4 = 0;
}

void FreeEngineTables(SpectralEngineRecord& e) {
  delete[] e.cosineTable;
  e.cosineTable = nullptr;
  delete[] e.workTable;
  e.workTable = nullptr;
}

float SampleCodeValue(const SpectralEngineRecord& e, int32_t i) { return Code16Value(e.samples[i], e.codeOffset); }

// Inverse of SizeFromShift for powers of two from 16 up: 1024 gives 6. Lengths of 8 or less give a
// negative result.
int32_t Log2Ratio(const SpectralEngineRecord&, int32_t n) { return CeilLog2(n) - 4; }

int32_t HalfSpan(const SpectralEngineRecord& e) {
  if (e.wordC <= e.wordA) return 0;
  // For A = 1001 and C = 1024 the half is 11 and the odd length makes it 12. A gap of 1 halves to
  // 0 and returns 0, without the odd correction.
  const int32_t half = static_cast<int32_t>((int64_t{e.wordC} - e.wordA) / 2);
  if (half <= 0) return 0;
  return half + (IsOdd(e.wordA) ? 1 : 0);
}

float ScaleFactor(const SpectralEngineRecord& e) {
  // Squaring as float avoids the integer overflow of lengths above 46340; the length must not be
  // 0.
  const float a = static_cast<float>(e.wordA);
  return (e.scaleMode != 0 ? 10.0f : 1.0f) / (a * a);
}

bool OutputIsFunction3(const SpectralEngineRecord& e) {
  return e.output != nullptr && e.output->GetCategory() == kCategoryFunction &&
         e.output->GetIndexInCategory() == 3;
}

float DecibelReference(const SpectralEngineRecord& e, float x) {
  if (e.scaleMode == 0) return x * 0.5f;
  double v;
  double base;
  if (OutputIsFunction3(e)) {
    v = 20.0 * std::log10(static_cast<double>(x) * 1e12);
    base = -300.0;
  } else {
    v = 20.0 * std::log10(static_cast<double>(x) / (2.0 * std::sqrt(0.1)));
    base = -40.0;
  }
  // A zero or negative level has no logarithm: it stands at the bottom of the scale rather than
  // turning into an undefined conversion.
  if (std::isnan(v) || v < -1e9) v = -1e9;
  if (v > 1e9) v = 1e9;
  const int64_t n = static_cast<int64_t>(v);
  const double t = 0.2 * static_cast<double>(n);
  // Moves the whole-number level up to a multiple of 5: 3 gives 5 and -16 gives -15, but a
  // non-negative multiple goes a full step on, 10 to 15. In the dBm branch x = 1 gives about 3.98,
  // hence 5 - 40 = -35.
  const double steps = n >= 0 ? std::trunc(t + 1.0) : std::trunc(t);
  return static_cast<float>(5.0 * steps + base);
}

namespace {
// The values paired engines share (an averaging engine and the FFT it feeds); used only by the
// analyzer thread.
int32_t g_SharedWord0 = 0;
int32_t g_SharedWord2 = 0;
double g_SharedValue1 = 0.0;
}  // namespace

void LoadOrStoreSharedValues(bool load, SpectralEngineRecord& a, SpectralEngineRecord& b) {
  if (load) {
    a.shared0 = b.shared0 = g_SharedWord0;
    a.shared2 = b.shared2 = g_SharedWord2;
    a.shared1 = b.shared1 = static_cast<float>(g_SharedValue1);
  } else {
    // Only record a is read; b receives these values at the next load.
    g_SharedWord0 = a.shared0;
    g_SharedWord2 = a.shared2;
    g_SharedValue1 = a.shared1;
  }
}
