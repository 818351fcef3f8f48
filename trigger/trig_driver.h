// The trigger driver: one process-wide object of the board family's subclass, made by the family
// and deleted at shutdown.
#pragma once
#include <atomic>
#include <cstdint>

class cTrigDriver {
 public:
  virtual ~cTrigDriver() = default;
  // Non-zero when the trigger comparator of the source reports the signal on the far side of
  // the level (`selector` picks the level); sources above 4 give 0. The base, like the drivers
  // without a readable comparator, answers 0.
  virtual int32_t GetComparatorState(int32_t source, int32_t selector);
  // Sets the edge slope of a trigger source in the trigger chip's settings (codes 0, 1 and 2;
  // another code changes nothing). The base keeps it for GetEdgeSlope.
  virtual void SetEdgeSlope(int32_t source, int32_t slope);
  // The alternate trigger's source (0 or 1), flipped at each cycle start while the alternate
  // trigger is on.
  virtual void SetAlternateSource(int32_t /*which*/) {}
  // Re-arms the trigger before a triggered acquisition starts.
  virtual void Rearm() {}
  // The slope last set for a source 0..39 (-1 when none was set).
  int32_t GetEdgeSlope(int32_t source) const;

 private:
  int8_t slopes_[40] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

extern cTrigDriver* g_pTrigDriver;

// The alternate-trigger flag of the trigger settings.
extern std::atomic<int32_t> g_AlternateTrigger;
// The trigger set-up modes the trigger search follows: the reference-source mode and the
// second-source mode, each with its source index.
struct sTrigSetupModes {
  std::atomic<int32_t> referenceMode{0};
  std::atomic<int32_t> referenceSource{0};
  std::atomic<int32_t> secondMode{0};
  std::atomic<int32_t> secondSource{0};
};
extern sTrigSetupModes g_TrigSetupModes;

// Deletes the trigger driver when it exists (shutdown).
void DeleteTriggerDriver();
