// The control database: every setting of the instrument is a control of one of 44 numbered
// groups, found by (group, id). The database keeps, per group, the slots of its controls with
// their change marks, the group's handlers and a dirty bit, and runs the update pass that applies
// pending changes group by group, lowest group first, until no group is dirty.
//
// The control records and their value records are static data of the settings owners; a group
// is declared by a descriptor (a list of tag-and-value pairs) that names its control list and its
// handlers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/control.h"
#include "settings/control_kinds.h"

// Group handlers.
using GroupInitFn = void (*)(int32_t group);
using GroupReapplyFn = void (*)(int32_t group, int32_t force);
using GroupResetFn = void (*)(int32_t group);

// Descriptor tags.
constexpr uint32_t kGroupTagEnd = 0;
constexpr uint32_t kGroupTagList = 1;       // null-terminated list of control pointers
constexpr uint32_t kGroupTagAfterInit = 2;  // called once after the group is built
constexpr uint32_t kGroupTagReapply = 3;    // re-applies the group after a recall
constexpr uint32_t kGroupTagReset = 4;      // restores the group's defaults

// One tag of a group descriptor; a descriptor is an array of them ended by kGroupTagEnd. Tags
// may come in any order; a second list replaces the first; unknown tags are skipped.
// Per-instance groups (probes, channels, digital pods) use five-entry descriptors that their
// owners fill at run time.
struct sGroupTag {
  uint32_t tag;
  union {
    const void* none;
    sControl* const* list;
    GroupInitFn afterInit;
    GroupReapplyFn reapply;
    GroupResetFn reset;
  };
};
constexpr sGroupTag GroupEnd() { return sGroupTag{kGroupTagEnd, {nullptr}}; }
constexpr sGroupTag GroupList(sControl* const* list) {
  sGroupTag t{kGroupTagList, {nullptr}};
  t.list = list;
  return t;
}
constexpr sGroupTag GroupAfterInit(GroupInitFn f) {
  sGroupTag t{kGroupTagAfterInit, {nullptr}};
  t.afterInit = f;
  return t;
}
constexpr sGroupTag GroupReapply(GroupReapplyFn f) {
  sGroupTag t{kGroupTagReapply, {nullptr}};
  t.reapply = f;
  return t;
}
constexpr sGroupTag GroupReset(GroupResetFn f) {
  sGroupTag t{kGroupTagReset, {nullptr}};
  t.reset = f;
  return t;
}

// One slot of a group: the control and its change marks.
struct sControlSlot {
  sControl* control;
  uint8_t pending;  // the update pass must visit it
  uint8_t changed;  // apply it with its stored value
  uint8_t refresh;  // re-validate it and re-apply its current value
  uint8_t spare;
};

struct sGroupHandlers {
  GroupInitFn afterInit;
  GroupReapplyFn reapply;
  GroupResetFn reset;
};

// ---- Lookup

// The control (group, id), or null: for a group outside 0-43, a group without controls (0, 36,
// 42) or an id the group does not hold.
sControl* FindControl(int32_t group, int32_t id);
// The control's name, or the decimal text of its id when it has none ("" for null).
std::string ControlName(const sControl* control);
// The update trace is on while control (40, 27) is non-zero.
bool IsControlTraceOn();

// Per-signal lookups (signal ids): the trigger-source control, the edge-slope control ('$' is
// the serial trigger's) and the label control of a signal; null for signals without one.
sControl* FindSourceTriggerControl(int32_t signal);
sControl* FindEdgeSlopeControl(int32_t signal);
sControl* FindSignalLabelControl(int32_t signal);

// ---- Building (start-up)

// Sets the descriptor of a group (0-43). The owners of per-instance groups (probes 5-8,
// channels 9-12, digital pods 14-17), the acquisition interface (group 40) and the memory
// controller (group 41) set theirs before InitControlDescriptors (the serial search, group 34, too); tests use it to install their
// own groups. False outside 0-43.
bool SetGroupDescriptor(int32_t group, const sGroupTag* descriptor);
// The descriptor of group g (null for none or out of range).
const sGroupTag* GetGroupDescriptor(int32_t group);
// Fills the descriptors of the groups with static control tables; keeps those the owners set.
void InitControlDescriptors();
// Builds every group from its descriptor (every group dirty, every slot marked refresh), then
// calls each group's after-init handler in group order.
void BuildAllControlGroups();
// Builds one group (no after-init call); NotifyGroupInit calls the after-init handler.
void BuildControlGroup(int32_t group);
void NotifyGroupInit(int32_t group);
// The slots and handlers of a group (null / empty outside 0-43).
const sControlSlot* GetGroupSlots(int32_t group, int32_t* count);
sGroupHandlers GetGroupHandlers(int32_t group);
// The dirty set (highest id 43).
sSignalSet GetDirtyGroups();
// A group is waiting for the update pass.
bool AnyControlPending();

// ---- Change bookkeeping (nothing is applied here)

void MarkControlChanged(sControl* control);
void MarkControlRefresh(sControl* control);
void MarkControlsRefresh(sControl* const* list);
// form non-zero: `list` is a null-terminated list of control pointers; form 0: `packed` is a
// 0-terminated list of words, group in the low half and id in the high half.
void MarkControlListRefresh(sControl* const* list, int32_t form, const uint32_t* packed = nullptr);
void MarkGroupChanged(int32_t group, int32_t run, int32_t force);
int32_t ResetGroupDefaults(int32_t group, int32_t run);
void ResetGroup(int32_t group, int32_t run);
void ReapplyGroup(int32_t group, int32_t run, int32_t force);
void SaveControlsToShadow(sControl* const* list);
// The value cells of a control: its current and shadow cells (either may be null) and their size
// in bytes (Continuous 8 or 4, OneofN 4, text the whole buffer; 0 for a control without cells).
struct sControlCells {
  void* current;
  void* shadow;
  size_t size;
};
sControlCells GetControlCells(const sControl* c);
void ApplyListForIndices(sControl* const* list, int32_t* index, int32_t end, int32_t except,
                         int32_t force);

// ---- The update pass

// Applies every pending control of every dirty group up to maxGroup (44 is clamped to 43),
// lowest group first, rescanning from group 0 after each group. Returns 4 when the pass has
// finished, 0 when maxGroup is 0.
//
// Controls whose callbacks mark each other in a cycle would never let the pass end: after
// kUpdateVisitLimit group visits the pass stops, drops the marks still pending and records the
// groups and controls involved (LastUpdateCycle).
constexpr int32_t kUpdateVisitLimit = 2000;
int32_t UpdateControls(int32_t force, int32_t maxGroup);
// The report of the last pass that was stopped by the limit ("" when none was since the groups
// were last built).
std::string LastUpdateCycle();
// UpdateControls(force, 44), then a full analyzer pass (run and wait).
void UpdateControlsAndAnalyze(int32_t force);
// When any group is dirty: the update pass, then a pause of a running acquisition and an
// analyzer reset. Nothing at all when no group is dirty. Remote queries call it before reading.
void FlushControlChanges();

// The update trace record (diagnostics): last control applied while the trace is on.
struct sControlTrace {
  int32_t group;
  int32_t position;  // 1-based slot position
  int32_t count;
  std::string name;
};
void ResetControlTrace(const sControl* control);
sControlTrace GetControlTrace();

// The name the other subsystems know the group descriptor by.
using sControlGroupDesc = sGroupTag;
