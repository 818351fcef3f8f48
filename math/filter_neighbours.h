// What the waveform filters need of the subsystems above them: the acquisition interface's
// sample-rate class, memory limit and fastest interval, the run state, the memory controller's
// reconstruction blocks and the bandwidth annotation on the screen. The application installs the
// implementation; the defaults answer for an instrument without those subsystems.
#pragma once
#include <cstdint>
#include <memory>

class cScopeSignal;

// The largest memory depth of every family, in points.
constexpr int32_t kMemoryDepthLimit = 33554432;

class cFilterNeighbours {
 public:
  virtual ~cFilterNeighbours() = default;
  // The sample-rate class (0-3) of the signal's raw record (0: not a real-time record).
  virtual int32_t SampleRateClass(const cScopeSignal* /*signal*/) { return 0; }
  virtual int32_t MemoryDepthLimit() { return kMemoryDepthLimit; }
  // The sample interval of the family's fastest rate code, seconds (0: none known).
  virtual double FastestSampleInterval() { return 0.0; }
  virtual bool IsRollMode() { return false; }
  // The acquisition thread asks on every loop whether to go on.
  virtual bool NeedsAcqAllowedCheck() { return false; }
  // Puts the reconstruction block of the memory-controller chip that holds the channel's record
  // (and its partner chip's when the channel is paired) into bypass.
  virtual void BypassReconstruction(const cScopeSignal* /*channel*/) {}
  // The bandwidth annotation of reconstructed records (Hz).
  virtual void ShowBandwidthAnnotation(float /*bandwidth*/, float /*maximum*/) {}
  virtual void HideBandwidthAnnotation() {}
  // The x window of the signal in waveform window 1 brought up to date.
  virtual void UpdateWindowX(cScopeSignal* /*signal*/) {}
};
cFilterNeighbours& FilterNeighbours();                                  // never null
void InstallFilterNeighbours(std::unique_ptr<cFilterNeighbours> impl);  // null: defaults
