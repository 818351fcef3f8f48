// The primary trigger chip's trigger-seen latch and the trigger driver's auto-trigger override,
// which the autoscale searches drive.
//
// The board family installs the chip interface of its primary trigger chip (`cVexIIIF`) in the
// chip's access object (`cVexIITrig`) and its driver services with InstallTrigDriverServices.
// Until it does, the latch never reads set and the override is only recorded,
// so that an autoscale without trigger hardware finds nothing instead of inventing a signal.
#pragma once
#include <cstdint>
#include <memory>

// The chip interface of the primary trigger chip: the trigger-seen latch.
class cVexIIIF {
 public:
  virtual ~cVexIIIF() = default;
  // 1 when the chip has seen a trigger since the latch was last cleared, else 0.
  virtual int32_t IsTriggerLatched() { return 0; }
  // Clears the trigger-seen latch.
  virtual void ClearTriggerLatch() {}
};

// The access object of the primary trigger chip (one per process). It holds the chip interface
// the family installed, or a stand-in that never latches.
class cVexIITrig {
 public:
  cVexIIIF* GetChipIF() { return chip_ ? chip_ : &none_; }
  // The family's chip interface (not owned; null puts the stand-in back).
  void SetChipIF(cVexIIIF* chip) { chip_ = chip; }

 private:
  cVexIIIF none_;
  cVexIIIF* chip_ = nullptr;
};

inline cVexIITrig& PrimaryTriggerChip() {
  static cVexIITrig chip;
  return chip;
}

// The override as last set (type, seconds): the acquisition start hands it to software timer 8.
struct sAutoTriggerOverride {
  int32_t type = 0;
  double seconds = 0;
};
inline sAutoTriggerOverride& AutoTriggerOverrideState() {
  static sAutoTriggerOverride state;
  return state;
}

inline int32_t RecordAutoTriggerOverride(int32_t type, double seconds) {
  sAutoTriggerOverride& s = AutoTriggerOverrideState();
  switch (type) {
    case 2: s = {2, seconds}; break;
    case 3: s = {2, 0.02}; break;
    case 4: s = {2, 1.0}; break;
    default: s = {0, 0}; break;
  }
  return 1;
}

// What the trigger driver does for the single-shot searches.
class cTrigDriverServices {
 public:
  virtual ~cTrigDriverServices() = default;
  // Type 2: every acquisition started afterwards triggers by itself `seconds` after its start
  // when no trigger comes (3: 0.02 s, 4: 1.0 s); types 0 and 1 clear the override. Returns 1.
  virtual int32_t SetAutoTriggerOverride(int32_t type, double seconds) {
    return RecordAutoTriggerOverride(type, seconds);
  }
};
cTrigDriverServices& TrigDriverServices();                                  // never null
void InstallTrigDriverServices(std::unique_ptr<cTrigDriverServices> impl);  // null: defaults
