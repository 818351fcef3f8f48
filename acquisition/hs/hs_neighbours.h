// What the HS acquisition layer needs of the modules above it: the math functions, the serial
// data analysis, the trigger settings, the settings' controls and the per-source path delays. The defaults answer for an instrument without them.
#pragma once
#include <cstdint>
#include <memory>

class cHSNeighbours {
 public:
  virtual ~cHSNeighbours() = default;
  virtual bool AnyMathFunctionOn() { return false; }
  // Control 103 of the serial-data analysis group.
  virtual int32_t SerialAnalysisControl() { return 0; }
  virtual bool SerialSearchActive() { return false; }
  virtual bool CommTriggerActive() { return false; }
  // The trigger: an edge trigger on a channel 0-3, its source (-1 none).
  virtual bool IsEdgeTrigger() { return true; }
  virtual int32_t TriggerSourceChannel() { return 0; }
  // The source's trigger-path delay (seconds).
  virtual float PathDelay(int32_t /*source*/) { return 0.0f; }
  // The acquisition interface's minimum sample interval.
  virtual double MinSampleInterval() { return 2.5e-11; }
  virtual int32_t ModelId() { return 25; }
  // The muxing selection (acquisition control 16).
  virtual int32_t MuxingSelection() { return 0; }

  // ---- trigger refinement (the "JitterFree" switch) and qualification
  virtual bool TriggerRefinementOn() { return false; }
  // The trigger level in ADC codes of the trigger source and its slope (true rising).
  virtual double TriggerLevelCode() { return 0.0; }
  virtual bool TriggerRising() { return true; }
  // The communication-trigger pattern search over the qualifying record (`count` samples from
  // `samples`, the first at `firstTime`, `interval` apart): true when the pattern is found.
  virtual bool FindQualifierPattern(const int16_t* /*samples*/, int32_t /*count*/,
                                    double /*firstTime*/, double /*interval*/) {
    return true;
  }
  // The source the communication trigger qualifies on (-1: none).
  virtual int32_t QualifyingSource() { return 0; }
  // Where the equivalent-time qualification's search starts (seconds from the trigger), how long
  // it reaches (seconds; 0 or less: the whole record) and the factor on its sample count, as the
  // measurement settings hold them. No setting of the instrument narrows the search:
  // This default is right: the search starts at the trigger, as no setting moves it.
  virtual double QualifierSearchStart() { return 0.0; }
  // This default is right: the search spans the whole record, as no setting narrows it.
  virtual double QualifierSearchSpan() { return 0.0; }
  // This default is right: the sample count stands unscaled, as no setting scales it.
  virtual double QualifierSpanFactor() { return 1.0; }
};
cHSNeighbours& HSNeighbours();                                  // never null
void InstallHSNeighbours(std::unique_ptr<cHSNeighbours> impl);  // null: defaults
