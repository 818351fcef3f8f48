/*
 * Copies the times and codes of a capture's first record into two parallel lists, passes them with
 * the signal frequency to the harmonic fit, and writes the fitted table and figures as text. The
 * whole-capture and per-slice paths differ in which entries they gather and in how they open the
 * report. Both write to the same path, so a whole-capture run replaces any slice sections already
 * there.
 */
#include "hardware/chips/ostrel/cal/ostrel_eff_bits.h"

#include <vector>

#include "calibration/numeric/harmonic_fit.h"
#include "hardware/chips/ostrel/ostrel_acq_rec.h"
#include "hardware/chips/ostrel/ostrel_cal_block.h"
#include "platform/os/file.h"

namespace ostrel_eff_bits {
// Times and codes of the capture's first record: every entry, or every 80th from `slice` on.
bool Gather(cOstrelAcqRec& capture, int32_t slice, std::vector<double>& times,
            std::vector<double>& codes) {
  const sOstrelSampleRec* rec = capture.Samples(0);
  if (!rec) return false;
  // The smaller of the two sizes is used, so a count larger than the stored entries can't index
  // past the vector.
  const int32_t count = std::min<int32_t>(rec->count, static_cast<int32_t>(rec->entries.size()));
  const int32_t first = slice < 0 ? 0 : slice;
  const int32_t stride = slice < 0 ? 1 : kOstrelCalSlices;
  // The division drops an incomplete last round: 20007 entries give 250 per slice, and slice 79
  // ends at 79 + 249 * 80 = 19999.
  const int32_t n = slice < 0 ? count : count / kOstrelCalSlices;
  for (int32_t k = 0; k < n; ++k) {
    const sOstrelSampleEntry& e = rec->entries[static_cast<size_t>(first + k * stride)];
    times.push_back(e.time);
    codes.push_back(static_cast<double>(e.code));
  }
  return true;
}

void WriteTable(plat::crt::File& f, const sEffBitsResult& r) {
  f.Puts("Harm#,Phase,PeakAmplitude,Delay\n");
  for (int32_t k = 0; k < kEffBitsHarmonics; ++k)
    f.Printf("%d,%f,%f,%e\n", k + 1, r.table[k].phase, r.table[k].peakAmplitude,
             r.table[k].delay);
}
}  // namespace ostrel_eff_bits

int32_t OstrelEffectiveBits(cOstrelAcqRec& capture, double frequency, float* enob,
                            float* maxNoise) {
  using namespace ostrel_eff_bits;
  if (enob) *enob = 0.0f;
  if (maxNoise) *maxNoise = 0.0f;
  std::vector<double> times, codes;
  if (!Gather(capture, -1, times, codes)) return 0;
  sEffBitsResult r;
  if (!EffectiveBitsOfSamples(times.data(), codes.data(), static_cast<int32_t>(times.size()),
                              frequency, &r))
    return 0;
  if (enob) *enob = static_cast<float>(r.enob);
  if (maxNoise) *maxNoise = static_cast<float>(r.maxNoise);
  plat::crt::File f;
  // The figures are already set, so a report that can't be opened doesn't change the result of 1.
  if (f.Open(kOstrelEffBitsPath, "w")) {
    WriteTable(f, r);
    f.Printf("\n\nEffBits = %f\n", r.enob);
    f.Printf("Max Noise = %f\n", r.maxNoise);
    f.Close();
  }
  return 1;
}

int32_t OstrelSliceEffectiveBitsDump(cOstrelAcqRec& capture, double frequency, int32_t slice) {
  using namespace ostrel_eff_bits;
  if (slice < 0 || slice >= kOstrelCalSlices) return 0;
  std::vector<double> times, codes;
  if (!Gather(capture, slice, times, codes)) return 0;
  sEffBitsResult r;
  const int32_t ok = EffectiveBitsOfSamples(times.data(), codes.data(),
                                            static_cast<int32_t>(times.size()), frequency, &r);
  plat::crt::File f;
  // Here a failed open does return 0. The section is written before the fit's own result is
  // returned.
  if (!f.Open(kOstrelEffBitsPath, slice == 0 ? "w" : "a")) return 0;
  f.Printf("Slice#: %d\n", slice);
  WriteTable(f, r);
  f.Printf("\nEffBits = %f\n", r.enob);
  f.Printf("Max Noise = %f\n\n\n", r.maxNoise);
  f.Close();
  return ok;
}
