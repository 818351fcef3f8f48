/*
 * Filters a 16-bit record by sliding a weighted kernel along it; the low pass may also decimate.
 * Filter serves both kinds: it opens the signal frame, rebuilds the kernel only when the source's
 * horizontal settings changed or the definition is new, convolves the present window and closes
 * the frame. The kernel stays in the output's wide buffer and its tap count in filterLength, so
 * later evaluations reuse both. A count below 1 passes the window through unfiltered; one above
 * the depth limit makes Filter refuse.
 */
#include "math/eval_filters.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/eval_buffers.h"
#include "math/eval_frame.h"
#include "math/eval_signal_frame.h"
#include "math/function_params.h"
#include "math/function_routines.h"
#include "math/math_signals.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr sContext kEvalFiltersCur = kContextCurrent;
constexpr int32_t kShapePoints = 256;
constexpr double kShapeArea = 42.63199996948242;
constexpr double kShapeCentre = 39.597999572753906;  // from the shape's far end
constexpr int32_t kCannotFilterMessage = 138;
constexpr int32_t kAbortedMessage = 149;
// Limits of the high pass's running-time check in nanoseconds: project after about 0.5 s, abandon
// above 40 s, hold the busy notice above 5 s.
constexpr double kCheckAfterNs = 0.5e9;
constexpr double kAbortAboveNs = 40e9;
constexpr double kBusyAboveNs = 5e9;

// The low pass's impulse response: a smooth rise to its peak at entry 37, a fall through zero
// between entries 93 and 94, a small negative lobe back to zero between 135 and 136, and a tail
// that dies away.
std::array<double, kShapePoints> MakeShape() {
  std::array<double, kShapePoints> t{};
  // The rise's Gaussian at entry 0; taking it off and dividing by 1 - e0 makes the rise start at
  // exactly 0 and still reach 0.952 at entry 37.
  const double e0 = std::exp(-std::pow(37.0 / 16.0, 2));
  for (int32_t i = 0; i < kShapePoints; ++i) {
    double v;
    if (i <= 37) {
      v = 0.952 * (std::exp(-std::pow((37.0 - i) / 16.0, 2)) - e0) / (1.0 - e0);
    } else if (i < 94) {
      // A Gaussian alone never reaches zero, so a straight line is subtracted that equals it 56.5
      // entries past the peak; the curve thus meets zero at 93.5, where the next piece's half sine
      // starts.
      v = 0.952 * std::exp(-std::pow((i - 37.0) / 30.0, 2)) -
          0.952 * std::exp(-std::pow(56.5 / 30.0, 2)) * (i - 37.0) / 56.5;
    } else if (i < 136) {
      v = -0.0138 * std::sin(3.14159265358979 * (i - 93.5) / 42.0);
    } else {
      v = 1.1e-5 + 2e-3 * std::sin(3.14159265358979 * (i - 135.5) / 240.0) *
                       std::exp(-(i - 135.5) / 25.0);
    }
    t[static_cast<size_t>(i)] = v;
  }
  return t;
}
const std::array<double, kShapePoints>& Shape() {
  static const std::array<double, kShapePoints> shape = MakeShape();
  return shape;
}

float* Kernel(sDerivedDef& d, int32_t length) {
  if (!SizeFunctionBuffer(length, d, kWideBuffer)) return nullptr;
  cScopeSignal* f = DerivedOutput(d);
  return reinterpret_cast<float*>(f->GetBufferMgr()->GetTypedBuffer(kWideBuffer));
}

int32_t Depth() { return g_BufferMgrSettings.maxFunctionDepth.load(); }

// Marks the output as holding no data; Filter calls it on the paths that give up before
// convolving.
void EvalFiltersStale(cScopeSignal& f) {
  f.SetAcquiredDataCount(0);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) f.SetSampleOrigin(0.0, c);
}

void EvalFiltersSetLast(cScopeSignal& f, int32_t last) {
  const int32_t before = f.GetLastIndex(kEvalFiltersCur);
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
    f.SetLastIndex(last, c);
    f.SetDisplayedLastIndex(last, c);
  }
  // A last index that moves by a single point raises no change bit.
  if (std::abs(static_cast<int64_t>(before) - last) > 1) RaiseHorizontalBits(f, 0x1);
}

// The output's last index for a window of n samples and a kernel of L taps.
int32_t FilteredLast(const sDerivedDef& d, bool lowPass, int32_t n, int32_t length) {
  // With n = 1000, 101 taps and a decimation of 2.5, 899 / 2.5 = 359.6 gives a low-pass last index
  // of 359; the high pass gives 899.
  if (length < 1 || n < length) return n - 1;
  return lowPass ? static_cast<int32_t>((n - length) / d.decimation) : n - length;
}

int32_t Filter(sDerivedDef& d, bool lowPass) {
  cScopeSignal* f = DerivedOutput(d);
  cScopeSignal* s = MathSignal(d.sources[0]);
  // This return comes before the frame is opened and so needs no EndSignalFrame; the later ones go
  // through finish.
  if (f == nullptr || s == nullptr || SampleBytes(s->GetDataFormat(kEvalFiltersCur)) != 2) return 0;
  int32_t result = RunSignalFrame(d, *f, *s, 0, 1);
  const sSourceWindow w = SourceWindow(*s);
  const int32_t n = w.Usable() ? w.Count() : 0;
  const double dt = s->GetSampleInterval(kEvalFiltersCur);
  if ((d.horizontalChange[d.sources[0]] & 0x1u) || d.isNew) {
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c) {
      f->SetHorizontalExponent1(s->GetHorizontalExponent1(kEvalFiltersCur), c);
      f->SetHorizontalExponent2(s->GetHorizontalExponent1(kEvalFiltersCur), c);
    }
    RaiseHorizontalBits(*f, 0x1);
    if (!w.Usable()) {
      d.decimation = 1.0f;
    } else {
      d.filterLength = lowPass ? BuildLowPassKernel(d, d.constant1, dt)
                               : BuildHighPassKernel(d, d.constant1, dt);
      const int32_t last = FilteredLast(d, lowPass, n, d.filterLength);
      if (d.filterLength >= 1 && n >= d.filterLength && last > s->GetLastIndex(kEvalFiltersCur))
        d.filterLength = 0;
    }
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c)
      f->SetSampleInterval((lowPass ? d.decimation : 1.0) * dt, c);
    f->SetSampleInterval(s->GetSampleInterval(kContextStored), kContextStored);
    f->SetAcquiredDataCount(0);
    result = 1;
  }
  const auto finish = [&]() {
    EndSignalFrame(d, *f, *s);
    return result;
  };
  if (s->GetAcquiredDataCount() == 0 || !w.Usable()) {
    EvalFiltersStale(*f);
    ShowUserMessage(-kCannotFilterMessage);
    return finish();
  }
  f->SetAcquisitionCount(ScaledSampleCount(*s, n));
  const int32_t length = d.filterLength;
  if (length < 1) {
    // No filtering: the window passes through.
    const int16_t* x = FetchSourceWindow(*s, *f, w.first, w.last);
    int16_t* y = x ? FunctionRecord(*f, n) : nullptr;
    if (y == nullptr) {
      EvalFiltersStale(*f);
      return finish();
    }
    std::copy(x, x + n, y);
    for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c)
      f->SetSampleOrigin(SampleTime(*s, w.first), c);
    EvalFiltersSetLast(*f, n - 1);
    ShowUserMessage(-kCannotFilterMessage);
    RaiseValidCount(*f);
    return finish();
  }
  const float* kernel = FilterKernel(d);
  // A kernel judged too long was never stored: its length is Depth() + 1 or INT_MAX, which the
  // first test turns down. Depth and window are compared anew because either can differ from when
  // the kernel was built.
  if (Depth() < length || n < length || kernel == nullptr) {
    EvalFiltersStale(*f);
    ShowUserMessage(kCannotFilterMessage);
    return finish();
  }
  // The record follows the window of this evaluation, so that no output reads past it.
  const int32_t last = FilteredLast(d, lowPass, n, length);
  EvalFiltersSetLast(*f, last);
  const int16_t* p = FetchSourceWindow(*s, *f, w.first, w.last);
  int16_t* y = p ? FunctionRecord(*f, last + 1) : nullptr;
  if (y == nullptr) {
    EvalFiltersStale(*f);
    return finish();
  }
  const bool special = s->IsFlagSetUsable(kEvalFiltersCur);
  const int32_t hole = kCodeSpecial;
  // The raw code of value 0, added to high-pass results so that a steady input, whose weighted
  // mean equals its newest sample, lands on the zero level.
  const double zero = YToRaw(*s, 0.0);
  cDerivedEvalNeighbours& nb = DerivedEvalNeighbours();
  const bool guarded = !lowPass && !special;
  uint64_t started = guarded ? nb.NowNs() : 0;
  int32_t checkAt = -1;
  bool busy = false;
  // Starting at 0.5 makes the truncation round to the nearest sample: a decimation of 2.5 gives
  // window starts 0, 3, 5, 8.
  double w0 = 0.5;
  for (int32_t k = 0; k <= last; ++k) {
    const int32_t j0 = lowPass ? static_cast<int32_t>(w0) : k;
    w0 += d.decimation;
    if (j0 + length > n) {
      y[k] = kCodeNoData;
      continue;
    }
    double sum = 0.0;
    // Stays -1 unless a special code lies under the kernel; the first one found then becomes the
    // output, as it cannot be averaged like a sample.
    int32_t stop = -1;
    if (special && p[j0] >= hole) {
      stop = p[j0];
    } else {
      for (int32_t j = 0; j < length; ++j) {
        if (special && p[j0 + j] >= hole) {
          stop = p[j0 + j];
          break;
        }
        sum += p[j0 + j] * static_cast<double>(kernel[j]);
      }
    }
    if (stop >= 0) {
      y[k] = static_cast<int16_t>(stop);
    } else {
      const double v = lowPass ? sum : p[k + length - 1] - sum + zero;
      y[k] = static_cast<int16_t>(std::clamp(v, static_cast<double>(kCodeMin), static_cast<double>(kCodeMax)));
    }
    if (!guarded) continue;
    if (k == 0) {
      // The time of one output decides when to project the whole run.
      const uint64_t now = nb.NowNs();
      const double per = static_cast<double>(now - started);
      // If the first output took 100 us, the check falls at output 5001, about half a second in;
      // shorter runs are checked at their last output.
      checkAt = per > 0 ? static_cast<int32_t>(std::min<double>(last, 1.0 + kCheckAfterNs / per)) : last;
      started = now;
    } else if (k == checkAt) {
      // The clock was restarted after output 0, so the elapsed time covers k outputs. If 5001 took
      // 0.5 s, a record of 500000 would need about 50 s and is abandoned.
      const double projected = static_cast<double>(nb.NowNs() - started) / k * (last + 1);
      if (projected > kAbortAboveNs) {
        ShowUserMessage(kAbortedMessage);
        std::fill(y + 1, y + k + 1, kCodeNoData);
        if (busy) nb.HoldBusyNotice(false);
        return finish();
      }
      if (projected > kBusyAboveNs) {
        nb.HoldBusyNotice(true);
        busy = true;
      }
      ShowUserMessage(-kAbortedMessage);
    }
  }
  if (busy) nb.HoldBusyNotice(false);
  // Places the time origin inside the first window: for 101 low-pass taps at about sample 85.7,
  // close to the kernel's peak, and for the high pass at the newest sample.
  const double shift = lowPass ? (kShapePoints - kShapeCentre) / (kShapePoints - 1) * length
                               : length - 1.0;
  for (int32_t c = kContextWindow1; c <= kContextWindow2; ++c)
    f->SetSampleOrigin(SampleTime(*s, w.first + shift), c);
  ShowUserMessage(-kCannotFilterMessage);
  RaiseValidCount(*f);
  return finish();
}

}  // namespace

const float* FilterKernel(const sDerivedDef& d) {
  const cScopeSignal* f = DerivedOutput(d);
  cSignalBufferMgr* m = f ? f->GetBufferMgr() : nullptr;
  if (m == nullptr || d.filterLength < 1 ||
      m->GetTypedCapacity(kWideBuffer) < 4 * static_cast<int64_t>(d.filterLength))
    return nullptr;
  return reinterpret_cast<const float*>(m->GetTypedBuffer(kWideBuffer));
}

int32_t BuildLowPassKernel(sDerivedDef& d, double k, double interval) {
  d.decimation = 1.0f;
  const double fs = interval > 0 ? 1.0 / interval : 0.0;
  // With k * fs = 20, 20 * 256 / 42.632 is about 120.1 taps, cut to 120 and made odd as 121. The
  // decimation is then 20 / 7, about 2.86; it stays 1 for k * fs up to 7.
  const double e = k * fs * kShapePoints / kShapeArea;
  if (!(e > 1.0)) return 0;  // zero, negative or not a number: no filtering
  if (e > INT_MAX) return INT_MAX;
  const double decimation = k * fs * (20.0 / 7.0) * 0.05;
  d.decimation = static_cast<float>(std::isfinite(decimation) ? std::max(1.0, decimation) : 1.0);
  if (Depth() < e) {
    d.decimation = 1.0f;
    return Depth() + 1;
  }
  int32_t length = static_cast<int32_t>(e);
  if (length <= 1) {
    d.decimation = 1.0f;
    return 0;
  }
  if (length % 2 == 0) ++length;
  float* kernel = Kernel(d, length);
  if (kernel == nullptr) {
    d.decimation = 1.0f;
    return 0;
  }
  const std::array<double, kShapePoints>& t = Shape();
  double sum = 0.0;
  for (int32_t j = 0; j < length; ++j) {
    // Tap 0 reads the shape's far end, so the newer samples meet its peak. Beyond 256 taps x ends
    // below 0, at about -0.5 for 513 taps; the index is then held at 0 and the line through
    // entries 0 and 1 extended.
    const double x = (kShapePoints - 1) - static_cast<double>(j) * kShapePoints / length;
    const int32_t i = std::max(0, static_cast<int32_t>(x));
    const double r = x - i;
    const double v = i < kShapePoints - 1 ? t[i] + r * (t[i + 1] - t[i]) : t[i] - r * t[i];
    kernel[j] = static_cast<float>(v);
    sum += v;
  }
  // Weights that sum to 1 leave a constant level unchanged.
  for (int32_t j = 0; j < length; ++j) kernel[j] = static_cast<float>(kernel[j] / sum);
  return length;
}

int32_t BuildHighPassKernel(sDerivedDef& d, double k, double interval) {
  const double c = k * 3.14159265358979323846 * interval;
  // The exponential has fallen to about exp(-7), under a thousandth, at the kernel's old end. For
  // k * interval = 0.01 this is 111.4, cut to 111, lowered to the even 110, and one tap is added
  // for the newest sample.
  const double taps = 7.0 / (2.0 * c);
  // A zero constant gives infinitely many taps and is caught here as too long, before the integer
  // cast.
  if (taps > INT_MAX) return INT_MAX;
  if (!(taps > 1.0)) return 0;  // negative or not a number: no filtering
  if (Depth() < taps) return Depth() + 1;
  int32_t h = static_cast<int32_t>(taps);
  if (h <= 1) return 0;
  if (h % 2 != 0) --h;
  const int32_t length = h + 1;
  float* s = Kernel(d, length);
  if (s == nullptr) return 0;
  const double a = 2.0 * c;
  double tail = 0.0;
  for (int32_t i = 1; i < length; ++i) {
    s[i] = static_cast<float>(a * std::exp(-a * i));
    tail += s[i];
  }
  // The newest sample's weight takes what the tail leaves, so that the sum is 1; the reversal puts
  // it last, matching the samples' rising order in the convolution.
  s[0] = static_cast<float>(1.0 - tail);
  std::reverse(s, s + length);
  return length;
}

int32_t LowPassFilterSource(sDerivedDef& d) { return Filter(d, true); }
int32_t HighPassFilterSource(sDerivedDef& d) { return Filter(d, false); }
