// Steps every trigger callback shares: the common prologue before a driver call, the refresh
// marks, and the writes of trigger controls.
#pragma once
#include <cstdint>

struct sControl;
class cTrigDriver;

namespace trig_detail {

enum { kEdge = 0, kGlitch = 1, kAdvanced = 2 };
enum { kPattern = 0, kState = 1, kDelay = 2, kViolation = 3, kTv = 4, kSerial = 5 };
enum { kRunt = 0, kSetupHold = 1, kTransition = 2, kPulseWidth = 3 };
constexpr uint32_t kTriggerChanged = 64;
constexpr uint32_t kDataChanged = 1;

bool VelmarOrTolvi();
// The trigger driver (null before the board family makes it).
cTrigDriver* Driver();
// Pauses a running acquisition and marks the acquired signals "trigger changed".
void Prologue();
void SetChangeBits(uint32_t bits);
// Marks (group, id) for refresh.
void Refresh(int32_t group, int32_t id);
// Marks the trigger-apply control of a source (none for 36 and 37).
void RefreshSourceApply(int32_t source);
// Sets a trigger OneofN or int control with a request of `flags`.
void SetTrigOneOfN(int32_t id, int32_t value, uint16_t flags = 0);
void SetTrigDouble(int32_t id, double value, uint16_t flags = 0);
// Advanced mode with sub-mode `sub`.
bool InSubMode(int32_t sub);
// Runs the update pass.
void UpdatePass();

}  // namespace trig_detail
