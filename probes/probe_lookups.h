// What the command set asks of the probes of the four inputs: whether an input holds a probe,
// the probe control that stands for one of the probe's own settings groups, the entry of such a
// group that holds a code, and putting the adapter slots back to their defaults.
#pragma once
#include <cstdint>

class cProbe;
struct sControl;

// The probe object of input n (0-3), null without a probe manager or probe.
cProbe* ProbeOfInput(int32_t n);
// Input n holds a probe or a user-defined probe; a user-defined probe.
bool IsProbeConnected(int32_t n);
bool IsUserDefinedProbe(int32_t n);

// The probe control of input n's probe group that selects the entry of the probe's first
// settings group of kind `kind`: (n + 5, 35 + g). Without a group of the kind, g is the number
// of groups, which normally names no control.
inline constexpr int32_t kProbeOwnGroupControlBase = 35;
sControl* GetProbeCtrlGrpControl(int32_t kind, int32_t n);
// In the settings group behind `control` (group index: the control's id - 35), the index of the
// first entry whose code is `code`; -1 when none holds it (or without group).
int32_t FindProbeCtrlGrpEntry(const cProbe* probe, const sControl* control, int32_t code);

// The adapter slots of input n: controls (n + 5, 30) to (n + 5, 34), each the index of the
// adapter selected in it.
inline constexpr int32_t kProbeAdapterSlotBase = 30;
// The type id of the adapter selected in slot `slot` of input n; -2 without the slot's control.
inline constexpr int32_t kNoAdapterSlot = -2;
int32_t ProbeAdapterSlotType(int32_t n, int32_t slot);
// Every slot whose selected adapter is an attenuator (type ids 1-5), or the AC coupler, goes
// back to its default entry.
void ClearProbeAttenAdapters(int32_t n);
void ClearProbeAcCoupler(int32_t n);
// Every slot whose selected adapter is a probe extension (type ids 27-31) goes back likewise.
void ClearProbeExtensions(int32_t n);
