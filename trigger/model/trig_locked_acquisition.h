// The acquisition a communication trigger locks: after the trigger mode changes (and after the
// bit time changes) the acquisition settings follow the trigger. The rule belongs to the mask
// test's scaling above the trigger; the trigger reaches it through this contract, which the
// application fills.
#pragma once
#include <memory>

class cTrigLockedAcqNeighbours {
 public:
  virtual ~cTrigLockedAcqNeighbours() = default;
  // Sets the sample rate and memory depth modes (and the rate) the locked acquisition asks for;
  // the default leaves the acquisition as it is.
  virtual void ApplyTriggerLockedAcquisition() {}
};
cTrigLockedAcqNeighbours& TrigLockedAcqNeighbours();                                  // never null
void InstallTrigLockedAcqNeighbours(std::unique_ptr<cTrigLockedAcqNeighbours> impl);  // null: defaults

// After a change of the trigger mode: the trigger-locked acquisition state (2, 17) is on exactly
// while the mode is advanced with the communication sub-mode, then the acquisition follows.
void FollowTriggerLockedAcquisition();
