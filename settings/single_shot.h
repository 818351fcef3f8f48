// Single-shot services beside the acquisition settings, for autoscale and the calibration steps
// of the board families: acquire one record and say whether it triggered, ask on which side of
// a trigger level a source sits, and find the code of a test DAC at which a comparator toggles.
// They run on the caller's thread inside a paused acquisition.
#pragma once
#include <cstdint>
#include <memory>

// What these services need of the board (installed by the families; the defaults use the
// acquisition status, the abort and the trigger driver of the board objects, and a memory
// controller that takes no record).
class cSingleShotNeighbours {
 public:
  virtual ~cSingleShotNeighbours() = default;
  virtual void AbortAcquisition();
  // The memory controller runs one acquisition and polls it until it is done, cancelled or timed
  // out (the Kandor family's controller: arguments 1, 0, none, 1).
  virtual int32_t RunMemCtlAcquisition(int32_t /*a*/, int32_t /*b*/, void* /*c*/, int32_t /*d*/) {
    return 0;
  }
  // One read of the acquisition status word, and its done and triggered tests.
  virtual uint32_t ReadStatus();
  virtual bool IsDone(uint32_t status);
  virtual bool IsTriggered(uint32_t status);
  // The trigger comparator of a source reports its comparator set.
  virtual bool ComparatorSet(int32_t source, int32_t selector);
};
cSingleShotNeighbours& SingleShotNeighbours();  // never null
// Null puts the defaults back.
void InstallSingleShotNeighbours(std::unique_ptr<cSingleShotNeighbours> impl);

// A Kandor status that never reports done is given up after this many reads; an acquisition
// that never completed did not trigger.
constexpr int32_t kStatusReadLimit = 100000;

// Non-zero when the acquisition it runs triggered.
int32_t WaitAcquisitionIdle();
// 0 when a trigger occurred, -1 when the source's comparator is set, +1 otherwise.
int32_t ProbeTriggerComparator(int32_t source, int32_t selector);

// A test DAC: its two range words, its current code, its set operation and whether its settle
// timers have all expired.
struct sTestDac {
  int32_t rangeA, rangeB;
  int32_t (*code)(void* context);
  void (*set)(void* context, int32_t code);
  bool (*settled)(void* context);
  void* context;
};
// The DAC code at which a bit of the register reads 1 in about half of 100 reads; the DAC is
// left at the code it had.
int32_t FindDacTransition(int32_t direction, uint32_t (*readRegister)(void* context),
                          uint32_t mask, const sTestDac& dac);
