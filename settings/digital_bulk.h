// Bulk routines over the digital settings (the display switch, the pods and their channels) for
// the pod checks, calibration steps and autoscale; which channels are shown and which belong to a
// bus; the digital entry of the setup summary; and the per-sample steps of digital records whose
// samples carry their own time words.
#pragma once
#include <cstddef>
#include <cstdint>

struct sSignalSet;

// Each returns the update pass's result when `run` is non-zero, else 0.
int32_t SetDigitalState(int32_t value, int32_t run, int32_t force);
int32_t SetDigitalSize(int32_t value, int32_t run, int32_t force);
// Pod pair 4: pods 1-2; 5: pods 3-4; any other pair returns pair - 5 and changes nothing.
int32_t SetDigitalPods(int32_t podPair, int32_t on, float skew, float threshold,
                       int32_t thresholdMode, int32_t run, int32_t force);
int32_t SetDigitalChannel(int32_t signal, int32_t on, int32_t run, int32_t force);
int32_t SetAllDigitalOff(int32_t run, int32_t force);
void SetPodThresholdVariable(int32_t pod, float level);
int32_t SetDigitalChannelsOn(const sSignalSet& set, int32_t on, int32_t run, int32_t force);
bool IsDigitalChannelShown(int32_t k);  // k = 0..31 (signal 4 + k)
// Adds the bus's members (membership 2 or 3) to the caller's set.
void GetBusMemberSet(sSignalSet* set, int32_t bus);

// The digital entry of the setup summary (summary table slot 8): title text 980, the digital
// display switch as its first control.
struct sLabelRecord;
const sLabelRecord* DigitalSummaryEntry();
// Registers the entry in slot 8 of the summary tables (once at start-up, by the acquisition
// framework's installer of the summary tables).
void InstallDigitalSummary();
// Writes the entry's text at `buffer` (at most size - 1 characters, always terminated) and returns
// the end of the text written: nothing (`buffer`) while the control of the entry's first pair is
// missing or 0 (the digital display off). A null entry is the digital entry.
char* FormatDigitalSummary(const sLabelRecord* entry, char* buffer, size_t size);

// The step state of a record whose samples carry their own time words.
struct sExplicitSampleStep {
  const uint16_t* data;
  int32_t count;  // samples left
  struct {
    int32_t x;
    uint32_t value;
  } out;
  uint32_t mask;
  const uint16_t* time;
  double offset;      // running x offset
  double step;        // x step per sample
  double xPerUnit;    // x per time-word unit
};
// The next sample's {x, value}; null at the end. Time words of 0 and positions of -999 are
// skipped.
const void* NextExplicitDigitalSample(sExplicitSampleStep* s);
// The same with the value from the owning iterator's reader.
const void* NextClockRecoveryDigitalSample(sExplicitSampleStep* s,
                                           uint32_t (*readSample)(const uint16_t* data));
