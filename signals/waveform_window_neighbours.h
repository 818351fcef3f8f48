// What the signals tell the waveform window: that a signal changed, where its reference-level
// mark goes, and the scale readout lines (each line as it is posted, and its text written into
// the readout text window). The waveform window installs its answers when it is built; until
// then nothing is shown and there is no readout row to write.
#pragma once
#include <cstdint>
#include <memory>

class cScopeSignal;

class cWaveformWindowNeighbours {
 public:
  virtual ~cWaveformWindowNeighbours() = default;
  // Writes a text at (row, column) of the readout text window; false when there is no such row
  // (or no window).
  virtual bool WriteReadoutText(int32_t /*row*/, int32_t /*column*/, const char* /*text*/) {
    return false;
  }
  virtual void SignalChanged(int32_t /*id*/) {}
  virtual void ReferenceLevelMark(int32_t /*id*/, int32_t /*window*/, double /*level*/,
                                  int32_t /*drawn*/) {}
  // Told of every scale readout line of a signal (vertical or horizontal) as it is written. The
  // default is right: the signal writes the line into the readout text window itself, and the
  // waveform window shows nothing more of it.
  virtual void PostScaleReadout(const cScopeSignal& /*signal*/, int32_t /*vertical*/,
                                int32_t /*row*/, double /*scale*/, double /*offset*/) {}
};
// Never null; installing null puts the defaults back.
cWaveformWindowNeighbours& WaveformWindowNeighbours();
void InstallWaveformWindowNeighbours(std::unique_ptr<cWaveformWindowNeighbours> impl);
