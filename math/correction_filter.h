// The correction filter: removes a front end's step-response error from a channel's raw record
// before it is reconstructed. This base is also the plain correction filter, which corrects
// nothing: Kandor models use it, so does every model under "nofiltercorrection", and so does the
// edge reconstruction filter. The Velmar and Tolvi families derive their own from it.
//
// What a subclass keeps consistent: after Prepare(signal), IsActive, GetHalfLength, GetDelay and
// Correct describe the same kernel, and Correct(count, ...) writes exactly
// count - 2 * GetHalfLength() values (the reconstruction sizes its records from them).
#pragma once
#include <cstdint>

class cScopeSignal;

// Gains of reconstructed data: a family kernel's default gain, the software reconstruction's
// gain and the memory controller's hardware reconstruction (a vertical-increment factor).
constexpr double DefaultCorrectionGain() { return 1.0; }
constexpr double ReconUnityGain() { return 1.0; }
constexpr double ReconHwGain() { return 2.0; }

class cCorrectionFilter {
 public:
  cCorrectionFilter() = default;
  virtual ~cCorrectionFilter() = default;
  cCorrectionFilter(const cCorrectionFilter&) = delete;
  cCorrectionFilter& operator=(const cCorrectionFilter&) = delete;

  // Selects the kernel for the signal's current record; null selects none.
  virtual void Prepare(const cScopeSignal* /*signal*/) {}
  // Convolves count samples with the kernel into GetOutputCount(count) floats.
  virtual void Correct(int32_t /*count*/, const int16_t* /*samples*/, float* /*out*/) {}
  // Non-zero when a kernel applies to the signal.
  virtual int32_t IsActive(const cScopeSignal* /*signal*/) { return 0; }
  // Requests a bandwidth (Hz); with notify the subclass marks every acquired signal changed when
  // the active entry changes.
  virtual void SetBandwidth(double /*value*/, int32_t /*notify*/) {}
  virtual double GetBandwidth() { return 0.0; }
  virtual double GetRequestedBandwidth() { return 0.0; }
  // The model's full bandwidth; a limit is active while it differs from GetBandwidth().
  virtual double GetMaxBandwidth() { return 0.0; }
  virtual const float* GetBandwidthTable() { return nullptr; }
  virtual int32_t GetBandwidthTableSize() { return 0; }
  // Samples the kernel loses: twice its half length.
  virtual int32_t GetDelay() { return 2 * GetHalfLength(); }
  virtual int32_t GetHalfLength() { return 0; }
  virtual int32_t GetOutputCount(int32_t count) { return count - GetDelay(); }
  // Multiplies the vertical increment of reconstructed records.
  virtual double GetGain() { return 1.0; }
};

// The correction filters' FIR routine: out[j] = sum over k of taps[k] x samples[j x decimation +
// k x step], for every j whose last sample lies inside the count; answers the number written.
int32_t FirFilter(int32_t count, const int16_t* samples, float* out, const float* taps,
                  int32_t tapCount, int32_t step, int32_t decimation);
