/*
 * Keeps the controls of each group in a slot table built from the group's descriptor, and applies
 * changed settings in passes. The Mark, Reset and Reapply calls only set marks: a dirty bit for
 * the group and, for a control, flags in its slot. UpdateControls then visits dirty groups from
 * the lowest number up and sends each pending control through SetControl, whose callbacks may mark
 * more controls, until no group in range is dirty. Descriptors must be set before the groups are
 * built, and the groups built before controls can be found or marked. A new value normally waits
 * in the control's shadow until the pass takes it.
 */
#include "settings/control_db.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/startup_trace.h"
#include "settings/control_groups.h"
#include "settings/neighbours.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "signals/analyzer.h"

namespace {

// One group as built. Slots point at the owners' control records and do not own them, so
// rebuilding a group discards its marks but not the settings.
struct sGroupState {
  std::vector<sControlSlot> slots;  // ends with a slot whose control is null
  // The first control of each id among the slots, for lookups (a group holds up to hundreds).
  std::unordered_map<int32_t, sControl*> byId;
  // Emptied at each build, so a handler that has gone from the descriptor does not stay behind.
  sGroupHandlers handlers{};
};

const sGroupTag* g_descriptors[kControlGroupCount] = {};
sGroupState g_groups[kControlGroupCount];
// A set bit only means the group is worth a visit; its slots may hold no pending mark. The reverse
// matters more: a pending slot is not seen by a pass until its group's bit is set, so code that
// sets slot marks must also add the group here.
sSignalSet g_dirty(kControlGroupCount);
// Counts forced passes now on the stack. While it is above zero, a plain UpdateControls(0) started
// from a callback also applies with force.
int32_t g_forceDepth = 0;
// Stays set after later passes that end normally; only BuildAllControlGroups clears it.
std::string g_lastCycle;
sControlTrace g_trace{-1, -1, 0, {}};

bool ValidGroup(int32_t group) { return group >= 0 && group < kControlGroupCount; }

// Compares the record's address, not its group and id, so a second record with the same numbers is
// not found.
sControlSlot* FindSlot(const sControl* control) {
  if (!control || !ValidGroup(control->group)) return nullptr;
  for (sControlSlot& s : g_groups[control->group].slots)
    if (s.control == control) return &s;
  return nullptr;
}

void ClearSlot(sControlSlot& s) { s.pending = s.changed = s.refresh = s.spare = 0; }

// Copies the current value of a control into its shadow (text only `withText`).
void CopyCurrentToShadow(sControl* c, bool withText) {
  const sControlCells cells = GetControlCells(c);
  if (!cells.current || !cells.shadow || cells.size == 0) return;
  if (c->kind == kControlText && !withText) return;
  std::memcpy(cells.shadow, cells.current, cells.size);
}

// A callback may edit the request before it is applied. Text and Momentary controls have no
// validate callback and pass through untouched.
void RunValidate(sControl* c, sControlRequest* request) {
  if (!c || !c->value) return;
  if (c->kind == kControlContinuous && c->value->continuous.validate)
    c->value->continuous.validate(c, request);
  else if (c->kind == kControlOneOfN && c->value->oneofn.validate)
    c->value->oneofn.validate(c, request);
}

// The position counts from 1 and leaves out the end slot. If the control is no longer in the
// group, for instance after a callback rebuilt it, the position is the group's control count.
void RecordTrace(const sControl* c, int32_t group) {
  g_trace.group = group;
  int32_t position = 0;
  const auto& slots = g_groups[group].slots;
  const int32_t count = static_cast<int32_t>(slots.size()) - 1;
  g_trace.position = count;
  for (int32_t i = 0; i < count; ++i) {
    if (slots[static_cast<size_t>(i)].control == c) {
      position = i + 1;
      g_trace.position = position;
      break;
    }
  }
  ++g_trace.count;
  g_trace.name = ControlName(c);
}

}  // namespace

// ---- Lookup

sControl* FindControl(int32_t group, int32_t id) {
  // The map is only a shortcut. Its hit is checked against the control's present id, and the slots
  // are searched when that fails, so a control whose id changed after the build is still found
  // under its new id.
  if (!ValidGroup(group)) return nullptr;
  const auto& byId = g_groups[group].byId;
  if (const auto at = byId.find(id); at != byId.end() && at->second->id == id) return at->second;
  for (const sControlSlot& s : g_groups[group].slots)
    if (s.control && s.control->id == id) return s.control;
  return nullptr;
}

std::string ControlName(const sControl* control) {
  if (!control) return {};
  if (control->name && *control->name) return *control->name;
  return std::to_string(control->id);
}

// Reads control 40/27 afresh at each call, so tracing can be switched during a pass. A missing
// control or one without a value reads as off.
bool IsControlTraceOn() {
  const sControl* c = FindControl(kGroupBoardService, 27);
  if (!c || !c->value) return false;
  if (c->kind == kControlOneOfN) return c->value->oneofn.current && *c->value->oneofn.current != 0;
  if (c->kind == kControlContinuous && c->value->continuous.current) {
    if (c->value->continuous.subtype == kSubtypeDouble)
      return LoadDoubleCell(c->value->continuous.current) != 0.0;
    return *static_cast<const int32_t*>(c->value->continuous.current) != 0;
  }
  return false;
}

sControl* FindSourceTriggerControl(int32_t s) {
  if (s >= 0 && s <= 3) return FindControl(ChannelGroup(s), 29);
  if (s >= 4 && s <= 35) return FindControl(kGroupDigital, 34);
  return nullptr;
}

// Sources 4-35 share one control. '$' is 36 in ASCII, the number just after them.
sControl* FindEdgeSlopeControl(int32_t s) {
  if (s >= 0 && s <= 3) return FindControl(ChannelGroup(s), 16);
  if (s >= 4 && s <= 35) return FindControl(kGroupDigital, 35);
  if (s == '$') return FindControl(kGroupTrigger, 103);
  return nullptr;
}

sControl* FindSignalLabelControl(int32_t s) {
  if (s >= 0 && s <= 3) return FindControl(ChannelGroup(s), 48);
  // Each pod group holds eight labels with ids 19-26. Source 21 gives (21 - 4) / 8 + 14 = group 16
  // and (21 - 4) % 8 + 19 = id 20.
  if (s >= 4 && s <= 35) return FindControl((s - 4) / 8 + 14, (s - 4) % 8 + 19);
  if (s >= 36 && s <= 39) return FindControl(kGroupDigital, s - 22);
  return nullptr;
}

// ---- Building

bool SetGroupDescriptor(int32_t group, const sGroupTag* descriptor) {
  if (!ValidGroup(group)) return false;
  g_descriptors[group] = descriptor;
  return true;
}

const sGroupTag* GetGroupDescriptor(int32_t group) {
  return ValidGroup(group) ? g_descriptors[group] : nullptr;
}

// An owner-filled group that has no descriptor yet still gets the static one. For the other
// groups, a descriptor set before this call is replaced.
void InitControlDescriptors() {
  TraceStartupCall("InitControlDescriptors");
  for (int32_t g = 0; g < kControlGroupCount; ++g) {
    // Per-instance groups, the trigger group, the serial search group, the board family's group
    // and the memory controller's debug group keep what their owners set.
    const bool ownerFilled = (g >= 5 && g <= 17 && g != kGroupDigital) || g == kGroupTrigger ||
                             g == kGroupSerialData || g == kGroupBoardService ||
                             g == kGroupMemCtlDebug;
    if (ownerFilled && g_descriptors[g]) continue;
    g_descriptors[g] = StaticGroupDescriptor(g);
  }
}

// Pending marks of the group are lost, and pointers from GetGroupSlots become invalid. With no
// descriptor, or one without a list, the group ends up with just the end slot. If a tag occurs
// twice, the later entry counts.
void BuildControlGroup(int32_t group) {
  if (!ValidGroup(group)) return;
  sGroupState& st = g_groups[group];
  g_dirty.Add(group);
  st.handlers = {};
  st.slots.clear();
  st.byId.clear();
  sControl* const* list = nullptr;
  for (const sGroupTag* t = g_descriptors[group]; t && t->tag != kGroupTagEnd; ++t) {
    switch (t->tag) {
      case kGroupTagList: list = t->list; break;
      case kGroupTagAfterInit: st.handlers.afterInit = t->afterInit; break;
      case kGroupTagReapply: st.handlers.reapply = t->reapply; break;
      case kGroupTagReset: st.handlers.reset = t->reset; break;
      default: break;
    }
  }
  size_t n = 0;
  while (list && list[n]) ++n;
  st.slots.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) st.slots.push_back(sControlSlot{list[i], 0, 0, 1, 0});
  st.slots.push_back(sControlSlot{nullptr, 0, 0, 0, 0});
  // emplace keeps the existing entry, so of two controls with the same id the first in the list is
  // found, as in the slot search of FindControl.
  for (size_t i = 0; i < n; ++i)
    if (list[i]) st.byId.emplace(list[i]->id, list[i]);
}

void NotifyGroupInit(int32_t group) {
  if (ValidGroup(group) && g_groups[group].handlers.afterInit)
    g_groups[group].handlers.afterInit(group);
}

void BuildAllControlGroups() {
  TraceStartupCall("BuildAllControlGroups");
  g_lastCycle.clear();  // a database built anew has run no pass yet
  for (int32_t g = 0; g < kControlGroupCount; ++g) BuildControlGroup(g);
  // A second loop, so that an afterInit handler can already look up controls of higher groups.
  for (int32_t g = 0; g < kControlGroupCount; ++g) NotifyGroupInit(g);
}

// The count leaves out the end slot. The pointer is into the group's own vector and holds only
// until that group is rebuilt.
const sControlSlot* GetGroupSlots(int32_t group, int32_t* count) {
  if (!ValidGroup(group) || g_groups[group].slots.empty()) {
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = static_cast<int32_t>(g_groups[group].slots.size()) - 1;
  return g_groups[group].slots.data();
}

sGroupHandlers GetGroupHandlers(int32_t group) {
  return ValidGroup(group) ? g_groups[group].handlers : sGroupHandlers{};
}

sSignalSet GetDirtyGroups() { return g_dirty; }

bool AnyControlPending() {
  sSignalSet dirty = g_dirty;
  dirty.IntersectWith(sSignalSet(kControlGroupCount, kControlGroupCount));
  return !dirty.IsEmpty();
}

// ---- Change bookkeeping

void MarkControlChanged(sControl* control) {
  if (!control || !ValidGroup(control->group)) return;
  g_dirty.Add(control->group);
  if (sControlSlot* s = FindSlot(control)) s->pending = s->changed = 1;
}

// Marks for applying the current value again: the pass first copies it over the shadow (except for
// text), so a new value waiting there would be lost unless the control is also marked changed.
void MarkControlRefresh(sControl* control) {
  if (!control || !ValidGroup(control->group)) return;
  g_dirty.Add(control->group);
  if (sControlSlot* s = FindSlot(control)) s->pending = s->refresh = 1;
}

void MarkControlsRefresh(sControl* const* list) {
  for (; list && *list; ++list) MarkControlRefresh(*list);
}

// A nonzero form takes the pointer list; otherwise each packed word holds the group in its low
// half and the id in its high half, and a zero word ends the list. Control 24/14 is 0x000E0018.
// Words that name no existing control are passed over.
void MarkControlListRefresh(sControl* const* list, int32_t form, const uint32_t* packed) {
  if (form) {
    MarkControlsRefresh(list);
    return;
  }
  for (; packed && *packed; ++packed) {
    const int32_t group = static_cast<int32_t>(*packed & 0xFFFF);
    const int32_t id = static_cast<int32_t>(*packed >> 16);
    if (sControl* c = FindControl(group, id)) MarkControlRefresh(c);
  }
}

void MarkGroupChanged(int32_t group, int32_t run, int32_t force) {
  if (!ValidGroup(group)) return;
  for (sControlSlot& s : g_groups[group].slots)
    if (s.control && !(s.control->flags & kCtlSkip)) s.pending = s.changed = 1;
  g_dirty.Add(group);
  // The pass is not limited to this group: 44 is cut to 43, so every dirty group is brought up to
  // date.
  if (run) UpdateControls(force, 44);
}

// Preferences are reset only while a recall is in progress, and skipped controls only if they are
// preferences too. Defaults go to the shadow where there is one, so the current value changes only
// when a pass applies it; without `run` that waits for the next pass.
int32_t ResetGroupDefaults(int32_t group, int32_t run) {
  if (!ValidGroup(group)) return 0;
  const bool recall = IsRecallInProgress();
  for (sControlSlot& s : g_groups[group].slots) {
    sControl* c = s.control;
    if (!c) continue;
    const uint32_t f = c->flags;
    if (f & kCtlSkip) {
      // Skipped controls are reset only when they are preferences and a factory default runs.
      if (!((f & kCtlPreference) && recall)) continue;
      if (c->kind == kControlMomentary) continue;
    }
    if ((f & kCtlPreference) && !recall) continue;
    if (c->value) {
      sControlValue& v = *c->value;
      switch (c->kind) {
        case kControlContinuous:
          if (v.continuous.defaultValue) {
            void* dst = v.continuous.shadow ? v.continuous.shadow : v.continuous.current;
            if (dst)
              std::memcpy(dst, v.continuous.defaultValue,
                          v.continuous.subtype == kSubtypeDouble ? 8 : 4);
          }
          break;
        case kControlOneOfN:
          if (v.oneofn.defaultValue) {
            int32_t* dst = v.oneofn.shadow ? v.oneofn.shadow : v.oneofn.current;
            if (dst) *dst = *v.oneofn.defaultValue;
          }
          break;
        case kControlText:
          if (v.text.defaultText && v.text.maxLength > 0) {
            char* dst = v.text.shadow ? v.text.shadow : v.text.buffer;
            if (dst) {
              std::strncpy(dst, v.text.defaultText, static_cast<size_t>(v.text.maxLength - 1));
              // strncpy writes no terminator when the default fills the space. With maxLength 8,
              // at most 7 characters are copied and byte 7 is set to zero.
              dst[v.text.maxLength - 1] = '\0';
            }
          }
          break;
        default:
          break;
      }
    }
    // The changed mark makes the pass take the default from the shadow, where a refresh mark alone
    // would overwrite it with the current value. The refresh mark adds the validate call before
    // the default is applied.
    s.pending = s.changed = s.refresh = 1;
  }
  g_dirty.Add(group);
  return run ? UpdateControls(1, 44) : 0;
}

// A reset handler replaces the default reset entirely, including its skip and preference rules.
// Adding the group as dirty marks no slot, so the handler must mark the controls it wants applied.
void ResetGroup(int32_t group, int32_t run) {
  if (!ValidGroup(group)) return;
  if (GroupResetFn reset = g_groups[group].handlers.reset) {
    reset(group);
    g_dirty.Add(group);
    if (run) UpdateControls(1, 44);
    return;
  }
  ResetGroupDefaults(group, run);
}

void ReapplyGroup(int32_t group, int32_t run, int32_t force) {
  if (!ValidGroup(group)) return;
  if (GroupReapplyFn reapply = g_groups[group].handlers.reapply) {
    reapply(group, force);
    g_dirty.Add(group);
    if (run) UpdateControls(force, 44);
    return;
  }
  MarkGroupChanged(group, run, force);
}

// Either pointer may be null, and Momentary controls give an empty result. For text the size is
// the whole buffer, not the string's length.
sControlCells GetControlCells(const sControl* c) {
  if (!c || !c->value) return {};
  const sControlValue& v = *c->value;
  switch (c->kind) {
    case kControlContinuous:
      return {v.continuous.current, v.continuous.shadow,
              static_cast<size_t>(v.continuous.subtype == kSubtypeDouble ? 8 : 4)};
    case kControlOneOfN:
      return {v.oneofn.current, v.oneofn.shadow, sizeof(int32_t)};
    case kControlText:
      return {v.text.buffer, v.text.shadow,
              v.text.maxLength > 0 ? static_cast<size_t>(v.text.maxLength) : 0};
    default:
      return {};
  }
}

void SaveControlsToShadow(sControl* const* list) {
  // During a recall the shadows keep what they hold instead of being overwritten with current
  // values.
  if (IsRecallInProgress()) return;
  for (; list && *list; ++list)
    if ((*list)->flags & kCtlPreference) CopyCurrentToShadow(*list, true);
}

// Applies the list once for each index from *index up to end - 1. With *index 0, end 4 and except
// 2 it applies for 0, 1 and 3. The old index is not restored: *index is left at 3.
void ApplyListForIndices(sControl* const* list, int32_t* index, int32_t end, int32_t except,
                         int32_t force) {
  if (!index) return;
  sControlRequest request{};
  request.flags = kReqUseStored | (force ? kReqForce : 0);
  for (int32_t i = *index; i < end; ++i) {
    *index = i;
    if (i == except || !list || !list[0] || list[0]->kind != kControlOneOfN) continue;
    // The first control's allowed set decides for the whole list whether an index is applied.
    const sControlValue* v = list[0]->value;
    if (v && v->oneofn.allowed && !v->oneofn.allowed->Contains(i)) continue;
    for (sControl* const* c = list; *c; ++c)
      if (!((*c)->flags & kCtlSkip)) SetControl(*c, &request);
  }
}

// ---- The update pass

int32_t UpdateControls(int32_t force, int32_t maxGroup) {
  // Group 0 alone cannot be asked for: a maxGroup of 0 means no pass at all, and a negative one
  // means all groups.
  if (maxGroup == 0) return 0;
  if (maxGroup > 43 || maxGroup < 0) maxGroup = 43;
  if (force) ++g_forceDepth;
  int32_t visits = 0;
  std::string cycle;
  std::unordered_set<const sControl*> forced;  // applied with force in this pass

  for (;;) {
    // Groups above maxGroup stay dirty for a later pass and do not keep this one running.
    sSignalSet pending = g_dirty;
    pending.IntersectWith(sSignalSet(kControlGroupCount, 0, maxGroup));
    if (pending.IsEmpty()) break;

    sControlRequest changedReq{};
    changedReq.flags = kReqUseStored | (g_forceDepth ? kReqForce : 0);
    sControlRequest refreshReq{};
    refreshReq.flags = changedReq.flags | kReqQuiet;
    // A forced pass re-applies each control once with force; a control marked again in the same
    // pass (its link or a callback) applies as a plain update, so that controls linked to each
    // other do not force each other without end.
    sControlRequest changedAgainReq = changedReq;
    changedAgainReq.flags &= static_cast<uint16_t>(~kReqForce);
    sControlRequest refreshAgainReq = refreshReq;
    refreshAgainReq.flags &= static_cast<uint16_t>(~kReqForce);

    SettingsNeighbours().PumpPendingMessages();

    for (;;) {
      // The search starts again at group 0 after each visit. If a callback of group 24 marks a
      // control of group 9, the rest of group 24 is finished and group 9 comes next, before group
      // 25.
      int32_t group = -1;
      for (int32_t g = 0; g < kControlGroupCount; ++g) {
        if (g_dirty.Test(g)) {
          group = g;
          break;
        }
      }
      if (group < 0 || group > maxGroup) break;

      if (++visits > kUpdateVisitLimit) {
        // The marks keep coming back: callbacks mark each other in a cycle. Report the groups
        // and controls still pending and drop them, so the instrument stays usable.
        char head[96];
        std::snprintf(head, sizeof head, "update pass stopped after %d group visits:", visits - 1);
        cycle = head;
        for (int32_t g = 0; g <= maxGroup; ++g) {
          if (!g_dirty.Test(g)) continue;
          for (sControlSlot& s : g_groups[g].slots) {
            if (s.control && s.pending) {
              cycle += " " + std::to_string(g) + "/" + std::to_string(s.control->id);
              if (s.control->name && *s.control->name) cycle += std::string(" \"") + *s.control->name + "\"";
            }
            ClearSlot(s);
          }
          g_dirty.Remove(g);
        }
        std::fprintf(stderr, "%s\n", cycle.c_str());
        g_lastCycle = cycle;
        // Both ways out must undo the increment, or all later passes would run with force.
        if (force) --g_forceDepth;
        return 4;
      }

      // Removed before the walk, so that a mark made by a callback for this same group sets the
      // bit again and brings another visit.
      g_dirty.Remove(group);
      // Slots may be added by a rebuild inside a callback: walk by index.
      for (size_t i = 0; i < g_groups[group].slots.size(); ++i) {
        sControlSlot& slot = g_groups[group].slots[i];
        sControl* c = slot.control;
        if (!c || !slot.pending) continue;
        const bool again = g_forceDepth && !forced.insert(c).second;
        sControlRequest* request;
        if (slot.changed) {
          request = again ? &changedAgainReq : &changedReq;
          if (slot.refresh && c->value) RunValidate(c, request);
        } else {
          request = again ? &refreshAgainReq : &refreshReq;
          if (slot.refresh) RunValidate(c, request);
          // The request asks for the stored value, which is the shadow where there is one. Without
          // this copy a refresh could apply an old shadow value in place of the current one.
          CopyCurrentToShadow(c, false);
        }
        // Cleared before SetControl, since clearing afterwards would wipe a mark its callbacks set
        // on this control. The slot is indexed anew because the validate callback may have rebuilt
        // the group and left `slot` dangling.
        ClearSlot(g_groups[group].slots[i]);
        SetControl(c, request);
        if (IsControlTraceOn()) RecordTrace(c, group);
      }
    }
  }
  if (force) --g_forceDepth;
  return 4;
}

std::string LastUpdateCycle() { return g_lastCycle; }

void UpdateControlsAndAnalyze(int32_t force) {
  UpdateControls(force, 44);
  if (g_pAnalyzer) {
    g_pAnalyzer->Run();
    g_pAnalyzer->WaitIdle();
  }
}

// With no dirty group it returns at once and leaves the acquisition and the analyzer alone.
// Otherwise the settings are applied before the acquisition is paused and the analyzer reset.
void FlushControlChanges() {
  if (!AnyControlPending()) return;
  UpdateControls(0, 44);
  if (g_AcqRunning || g_AnalyzerRunning) PauseAcquisition();
  SettingsNeighbours().ResetAnalyzer(0);
}

// Group and position stay at -1 until a pass applies a control with tracing on.
void ResetControlTrace(const sControl* control) {
  g_trace.group = -1;
  g_trace.position = -1;
  g_trace.count = 0;
  g_trace.name = ControlName(control);
}

sControlTrace GetControlTrace() { return g_trace; }
