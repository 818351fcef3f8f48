/*
 * Builds the trigger group's controls once, in one long table of helper calls, and keeps all they
 * point to in a single static store. Each value-holding control gets current, shadow and default
 * cells, taken in call order from the group's settings block, or from private memory when the
 * block has no room. Links between controls are only noted while building. The
 * after-initialisation handler turns them into pointers, then fits sources, limits and names to
 * the instrument model. The accessors at the end look controls up by id and read them as plain
 * numbers.
 */
#include "trigger/model/trig_group.h"

#include <cfloat>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "settings/channel_sets.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_store.h"
#include "settings/control_values.h"
#include "trigger/model/trig_callbacks.h"
#include "trigger/model/trig_level_records.h"
#include "trigger/model/trig_markers.h"

namespace {

// The two upper time limits: the longest time, and the longest lower bound of a range.
constexpr double kMaxTime = 10.0;
// Stays below kMaxTime so that a range's lower bound can never reach the largest upper bound.
constexpr double kMaxLowerBound = 9.9999999;
// Display codes of the source entries.
constexpr uint16_t kCodeChannel1 = 0x2015, kCodeDigital = 0x2019, kCodeExternal = 0x2037;

enum Kind { kOne, kMom, kDbl, kFlt, kInt, kTxt };

struct Entry {
  int32_t value;
  const char* name;
};

// Owns everything the controls point to. Limits, sets and private cells sit in deques because
// controls keep raw pointers to them, and adding at the end of a deque leaves the existing
// elements where they are.
struct Storage : sControlStore {
  Storage() : sControlStore(kGroupTrigger) {}
  std::deque<sLimitsDouble> limitsD;
  std::deque<sLimitsFloat> limitsF;
  std::deque<sLimitsInt> limitsI;
  std::deque<sSignalSet> sets;
  // Private cells for values that find no place in the settings block; one vector holds all three
  // copies of a value.
  std::deque<std::vector<uint8_t>> cells;
  std::vector<sGroupTag> descriptor;
  sSettingsBlock block{};
  // Bytes already handed out, counted once for the current, shadow and default areas, which are
  // laid out alike.
  size_t used = 0;
};

Storage& S() {
  static Storage s;
  return s;
}

// The three copies of one value. Within the settings block they have the same offset in three
// separate areas.
struct Cells {
  uint8_t *current, *shadow, *defaults;
};
// Takes the next free place for a value of this size. Offsets follow the order of the calls in
// Build, so inserting, removing or moving a control there shifts the values declared after it
// within the block.
Cells Allocate(size_t bytes) {
  Storage& st = S();
  // Values of 8 bytes or more start at a multiple of 8, smaller ones at a multiple of 4. With 4
  // bytes used, a double goes to (4 + 7) & ~7 = 8 and leaves 4 to 7 unused; another 4-byte value
  // would go to 4.
  const size_t align = bytes >= 8 ? 7 : 3;
  const size_t at = (st.used + align) & ~align;
  // Without a block, or when the value would run past its end, the block is left alone and `used`
  // does not move, so a later, smaller value may still fit.
  if (st.block.current && at + bytes <= st.block.size) {
    st.used = at + bytes;
    return {st.block.current + at, st.block.shadow + at, st.block.defaults + at};
  }
  // Private cells start as zeros, with current, shadow and default directly behind each other.
  auto& c = st.cells.emplace_back(bytes * 3 + 8, 0);
  return {c.data(), c.data() + bytes, c.data() + 2 * bytes};
}

const char* const* Name(const char* text) { return S().Name(text); }

sControl* Add(int32_t id, int32_t kind, uint32_t flags, const char* name, sControlValue* value,
              ControlNotifyFn notify = nullptr, ControlApplyFn apply = nullptr) {
  return S().Add(id, kind, flags, name, value, notify, apply);
}

// Makes a set for the numbers 0 to size - 1, holding all of them when `all` is true. Controls
// given the same pointer share the set, so a change made through one is seen by the others.
sSignalSet* NewSet(int32_t size, bool all) {
  return &S().sets.emplace_back(all ? sSignalSet(size, 0, size - 1) : sSignalSet(size));
}

// Declares a choice control. `def` is an entry's value, not its position: the sweep list starts
// with {2, "auto"}, and its default 2 means that first entry. Values may have gaps, so a set of
// allowed values is sized by the largest value plus one, as with sensitivity's 0, 1, 3 and a set
// of 4.
sControl* OneOfN(int32_t id, uint32_t flags, const char* name, std::initializer_list<Entry> list,
                 int32_t def, ControlNotifyFn notify = nullptr, sSignalSet* allowed = nullptr,
                 ControlValidateFn validate = nullptr, ControlApplyFn apply = nullptr,
                 uint16_t code = 0) {
  Storage& st = S();
  auto& e = st.entries.emplace_back();
  for (const Entry& x : list) e.push_back(sOneOfNEntry{x.value, code, 0, Name(x.name), nullptr});
  Cells cells = Allocate(4);
  std::memcpy(cells.current, &def, 4);
  std::memcpy(cells.shadow, &def, 4);
  std::memcpy(cells.defaults, &def, 4);
  // The entry array's address is taken only now that the list is complete, because adding entries
  // could move it.
  sOneOfNValue v{static_cast<int32_t>(e.size()), 0, 0, reinterpret_cast<int32_t*>(cells.current),
                 reinterpret_cast<const int32_t*>(cells.defaults), e.data(), allowed, validate,
                 reinterpret_cast<int32_t*>(cells.shadow)};
  // The flag goes with the validator. Code that sets a validator on a finished control has to set
  // the flag as well.
  if (validate) flags |= kCtlPreValidate;
  return Add(id, kControlOneOfN, flags, name, &st.values.emplace_back(v), notify, apply);
}

// A source list: channels 1-4, "aux", "line", digital channels 0..lastDigital.
std::vector<sOneOfNEntry> SourceEntries(int32_t lastDigital, bool aux, bool line) {
  // The numbering is shared by all source lists: 0-3 are the channels, 4 + d is digital channel d,
  // 36 is aux and 37 is line. A lastDigital of 31 ends at value 35, 29 ends at 33, and -1 adds no
  // digital channels.
  static const char* kChannels[4] = {"channel 1", "channel 2", "channel 3", "channel 4"};
  std::vector<sOneOfNEntry> e;
  for (int32_t n = 0; n < 4; ++n)
    e.push_back({n, static_cast<uint16_t>(kCodeChannel1 + n), 0, Name(kChannels[n]), nullptr});
  if (aux) e.push_back({36, kCodeExternal, 0, Name("aux"), nullptr});
  if (line) e.push_back({37, kCodeExternal, 0, Name("line"), nullptr});
  for (int32_t d = 0; d <= lastDigital; ++d)
    e.push_back({4 + d, kCodeDigital, 0, Name(("digital " + std::to_string(d)).c_str()), nullptr});
  return e;
}

// Like OneOfN, but for a list put together at run time. It takes over the list and marks the
// control deferred in every case.
sControl* Source(int32_t id, const char* name, std::vector<sOneOfNEntry> list, int32_t def,
                 ControlNotifyFn notify, sSignalSet* allowed, ControlValidateFn validate,
                 ControlApplyFn apply) {
  Storage& st = S();
  auto& e = st.entries.emplace_back(std::move(list));
  Cells cells = Allocate(4);
  for (uint8_t* p : {cells.current, cells.shadow, cells.defaults}) std::memcpy(p, &def, 4);
  sOneOfNValue v{static_cast<int32_t>(e.size()), 0, 0, reinterpret_cast<int32_t*>(cells.current),
                 reinterpret_cast<const int32_t*>(cells.defaults), e.data(), allowed, validate,
                 reinterpret_cast<int32_t*>(cells.shadow)};
  uint32_t flags = kCtlDeferred | (validate ? kCtlPreValidate : 0);
  return Add(id, kControlOneOfN, flags, name, &st.values.emplace_back(v), notify, apply);
}

// Declares a time value held as a double. When `shared` is given, `limits` is ignored and the
// control works on the caller's record, which is why those calls pass {}. The shared record must
// outlive the control, hence the statics in Build.
sControl* Double(int32_t id, uint32_t flags, const char* name, int32_t stepMode, int32_t digits,
                 sLimitsDouble limits, double def, ControlNotifyFn notify = nullptr,
                 ControlValidateFn validate = nullptr, ControlApplyFn apply = nullptr,
                 sLimitsDouble* shared = nullptr) {
  Storage& st = S();
  sLimitsDouble* l = shared ? shared : &st.limitsD.emplace_back(limits);
  Cells cells = Allocate(8);
  for (uint8_t* p : {cells.current, cells.shadow, cells.defaults}) std::memcpy(p, &def, 8);
  sContinuousValue v{kSubtypeDouble, stepMode, digits, 0, nullptr, l, validate, cells.current,
                     cells.defaults, cells.shadow, nullptr, nullptr};
  if (validate) flags |= kCtlPreValidate;
  return Add(id, kControlContinuous, flags, name, &st.values.emplace_back(v), notify, apply);
}

// Declares a whole-number value between lo and hi. It takes no validator; the TV line and the
// serial bit count add theirs after the call.
sControl* Int(int32_t id, uint32_t flags, const char* name, int32_t stepMode, int32_t digits,
              int32_t lo, int32_t hi, int32_t def, ControlNotifyFn notify = nullptr) {
  Storage& st = S();
  sLimitsInt* l = &st.limitsI.emplace_back(sLimitsInt{lo, hi, 1, 1});
  Cells cells = Allocate(4);
  for (uint8_t* p : {cells.current, cells.shadow, cells.defaults}) std::memcpy(p, &def, 4);
  sContinuousValue v{kSubtypeInt, stepMode, digits, 0, nullptr, l, nullptr, cells.current,
                     cells.defaults, cells.shadow, nullptr, nullptr};
  return Add(id, kControlContinuous, flags, name, &st.values.emplace_back(v), notify);
}

sControl* Momentary(int32_t id, uint32_t flags, const char* name, ControlNotifyFn notify = nullptr) {
  return Add(id, kControlMomentary, flags, name, nullptr, notify);
}

// Declares a text value of 7 bytes. Nothing is copied into its cells here, so it starts with what
// the block holds there, or with zeros in private memory.
sControl* Text(int32_t id, const char* name, ControlNotifyFn notify, ControlApplyFn apply) {
  Storage& st = S();
  constexpr int32_t kLen = 7;
  constexpr uint32_t kHexCharSet = 16;  // "0123456789ABCDEF$X"
  Cells cells = Allocate(kLen);
  sTextValue v{kLen, kHexCharSet, reinterpret_cast<char*>(cells.current),
               reinterpret_cast<const char*>(cells.defaults), reinterpret_cast<char*>(cells.shadow)};
  return Add(id, kControlText, kCtlDeferred, name, &st.values.emplace_back(v), notify, apply);
}

// Link lists, resolved after every group is declared: (group, id) pairs.
struct LinkSpec {
  sControl* control;
  std::vector<std::pair<int32_t, int32_t>> targets;
};
// Filled by Link during Build and kept afterwards, so that the links can be resolved again on a
// later initialisation.
std::vector<LinkSpec>& PendingLinks() {
  static std::vector<LinkSpec> l;
  return l;
}
using Targets = std::vector<std::pair<int32_t, int32_t>>;
// The targets shared by most settings, as (group, id): {3, 86} is this group's kTrigApply, while
// pairs with another first number lie in other groups.
const Targets kLinkA = {{3, 1}, {4, 15}, {3, 86}, {43, 11}, {2, 0}, {2, 2}, {4, 13}, {23, 79}};
const Targets kLinkB = {{3, 86}, {4, 15}, {43, 11}, {2, 0}, {2, 2}, {4, 13}};
// Only notes the wish. The targets may not exist yet, since controls of this group can be declared
// further down and other groups elsewhere.
void Link(sControl* c, Targets targets) { PendingLinks().push_back({c, std::move(targets)}); }
// Takes the first list by value, so the shared constants stay unchanged.
Targets Plus(Targets a, const Targets& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Links that name this group point into it at once; links into other groups are looked up
// after the database is built (the after-initialisation handler), when the controls exist.
void ResolveLinks() {
  // A group built again resolves its links again, in place.
  S().links.resize(PendingLinks().size());
  // List n belongs to the nth noted link, so a second run refills the same list rather than adding
  // a new one.
  size_t n = 0;
  for (LinkSpec& spec : PendingLinks()) {
    auto& list = S().links[n++];
    list.clear();
    for (auto [g, id] : spec.targets) {
      sControl* t = g == kGroupTrigger ? TrigControl(id) : FindControl(g, id);
      // A target that is not found is left out, and the control simply has a shorter list.
      if (t) list.push_back(t);
    }
    // The null ends the list for its readers. The address is taken after this last addition
    // because each one may move the array.
    list.push_back(nullptr);
    spec.control->linked = list.data();
  }
}

// ---- group handlers

void AfterInit(int32_t) {
  // Comes first here and handles targets in this group and in others in the same pass, by which
  // time the other groups' controls can be found.
  ResolveLinks();
  // The external input as channel index 3: the channel-4 entries carry its display code.
  if (g_InstrumentInfo.HasExtTriggerChannel()) {
    for (int32_t id : {kTrigEdgeSource, kTrigTvSource, kTrigClockSource}) {
      sControl* c = TrigControl(id);
      if (!IsOneOfN(c)) continue;
      sOneOfNValue& v = c->value->oneofn;
      for (int32_t i = 0; i < v.count; ++i) {
        // Entries are matched by value because their position differs from list to list: the edge
        // list has aux and line between the channels and the digital inputs.
        if (v.entries[i].value != 3) continue;
        v.entries[i].word = kCodeExternal;
        // The clock list uses the short name " 4 " for this entry, which would no longer suit the
        // external input.
        if (id == kTrigClockSource) v.entries[i].name = Name("aux");
      }
    }
  }
  // State kept beside the controls starts afresh with them: markers, level records, the active
  // source set and the remembered sweep.
  ResetTrigMarkers();
  ResetTrigLevelRecords();
  ActiveTrigSources().Clear();
  SetPreviousSweep(0);
  // The delay sources share one allowed set: the trigger sources.
  if (sControl* c = TrigControl(kTrigArmSource)) {
    // Copies the contents into the set instead of replacing the pointer, so the arm, event and
    // delay sources all see it. It is a snapshot: a later change to g_TriggerCapableSources does
    // not reach them, whereas the TV and glitch sources point at that set itself.
    if (c->value->oneofn.allowed) *c->value->oneofn.allowed = g_TriggerCapableSources;
  }
  if (sControl* c = TrigControl(kTrigDigitalLevelSource)) {
    sSignalSet s(38);
    for (int32_t d = 4; d <= 35; ++d)
      if (g_TriggerCapableSources.Contains(d)) s.Add(d);
    // Digital channel 0 is allowed on every model. It is the control's default, so the set is
    // never empty and the default is always a member.
    s.Add(4);
    *c->value->oneofn.allowed = s;
  }
  // Models without the secondary trigger chip time with the primary chip's coarser counters; the
  // secondary chip has no TV standard 2.
  const bool krn = g_InstrumentInfo.HasKrnTrigger();
  if (sControl* c = TrigControl(kTrigTvStandard)) {
    // Added before the possible removal so that the outcome depends on the present model alone,
    // whatever an earlier run left in the set.
    c->value->oneofn.allowed->Add(2);
    if (krn) c->value->oneofn.allowed->Remove(2);
  }
  // One row per control whose limits depend on the chip. Each record starts with the smallest and
  // largest value. These replace the limits given in Build, so a change made only there has no
  // effect for these ids.
  struct TimeLimits {
    int32_t id;
    sLimitsDouble withKrn, without;
  };
  // The paired bounds are offset so that a range keeps some width. With the secondary chip the
  // pattern minimum starts at 10 ns and the maximum at 15 ns, one 5 ns step apart; without it they
  // start at 20 and 30 ns, and end at 0.15 and 0.16 s.
  static const TimeLimits kTimeLimits[] = {
      {kTrigPatternRangeMin, {1e-8, kMaxLowerBound, 5e-9, 0, 0}, {2e-8, 0.15, 1e-8, 0, 0}},
      {kTrigTvUserMinTime, {5e-9, kMaxLowerBound, 5e-10, 0, 0}, {2e-8, 0.15, 1e-8, 0, 0}},
      {kTrigPatternRangeMax, {1.5e-8, kMaxTime, 5e-9, 0, 0}, {3e-8, 0.16, 1e-8, 0, 0}},
      {kTrigPatternLtTime, {1.5e-9, kMaxTime, 5e-10, 0, 0}, {3e-8, 0.16, 1e-8, 0, 0}},
      {kTrigPatternGtTime, {1.5e-9, kMaxTime, 5e-10, 0, 0}, {3e-8, 0.16, 1e-8, 0, 0}},
      {kTrigTvUserMaxTime, {5.5e-9, kMaxTime, 5e-10, 0, 0}, {3e-8, 0.16, 1e-8, 0, 0}},
      {kTrigDelayTime, {5e-9, kMaxTime, 5e-10, 0, 0}, {2e-8, 0.16, 1e-8, 0, 0}},
      {kTrigHoldoffTime, {5e-8, kMaxTime, 1e-8, 0, 0}, {8e-8, 0.32, 2e-8, 0, 0}},
  };
  for (const TimeLimits& t : kTimeLimits) {
    sControl* c = TrigControl(t.id);
    // The record is overwritten in place, so the control's pointer stays valid. That works because
    // no control in this table shares its limits with another; width, setup and hold time, which
    // use static records, are not in it.
    if (!IsContinuousDouble(c)) continue;
    *static_cast<sLimitsDouble*>(c->value->continuous.limits) = krn ? t.withKrn : t.without;
  }
  if (sControl* c = TrigControl(kTrigHoldoffTime)) {
    // The default follows the lower limit: 50 ns would lie below the 80 ns minimum of the primary
    // chip. Only the default cell changes here; the current value is left for a reset to bring
    // into line.
    const double def = krn ? 5e-8 : 8e-8;
    std::memcpy(const_cast<void*>(c->value->continuous.defaultValue), &def, 8);
  }
  BindFrontPanelKey(41, TrigControl(kTrigKeyMode), 32);
  BindFrontPanelKey(42, TrigControl(kTrigKeySource), 32);
  BindFrontPanelKey(43, TrigControl(kTrigKeySlope), 32);
  BindFrontPanelKey(44, TrigControl(kTrigKeySweep), 32);
  BindFrontPanelKey(420, TrigControl(kTrigKeyLevels), 0x10000);
}

// The group's reset handler. The step before the common reset and the one after it both depend on
// that order.
void ResetDefaults(int32_t group) {
  // The range minimum registers a change even when it already holds its default.
  if (sControl* c = TrigControl(kTrigPatternRangeMin)) {
    double v = 0;
    std::memcpy(&v, c->value->continuous.defaultValue, 8);
    // 1 ns above the default, for example 21 ns instead of 20 ns. The common reset then finds a
    // difference and puts the default back.
    v += 1e-9;
    std::memcpy(c->value->continuous.current, &v, 8);
  }
  ResetGroupDefaults(group, 0);
  if (sControl* c = TrigControl(kTrigEdgeSource)) {
    sSignalSetIter it(g_TriggerCapableSources);
    int32_t first = -1;
    // Done after the common reset so that it is not overwritten. Only the shadow copy changes, and
    // with no trigger-capable source it keeps its value.
    if (it.Next(first) && c->value->oneofn.shadow) *c->value->oneofn.shadow = first;
  }
}

// Declares every control of the group. The order of the calls fixes both the control list and the
// places of the values in the settings block, so new controls disturb the layout least at the end.
void Build() {
  Storage& st = S();
  // Must precede the first declaration: without the block, Allocate would put every value into
  // private memory.
  st.block = GetGroupSettingsBlock(kGroupTrigger);
  using namespace trig_cb;
  constexpr uint32_t I = 0, D = kCtlDeferred, K = kCtlSkip;

  Link(OneOfN(kTrigSweep, I, "sweep", {{2, "auto"}, {0, "triggered"}, {1, "single"}}, 2, Sweep,
              NewSet(3, true), AllowedSweep),
       {{3, 1}, {2, 2}, {4, 13}, {4, 8}});
  Link(Momentary(kTrigApplyTimeout, D, "sweep", ApplyTimeout), {{43, 11}});
  OneOfN(kTrigMode, D, "mode", {{0, "edge"}, {1, "glitch"}, {2, "advanced"}}, 0, Mode,
         NewSet(3, true), AllowedMode);
  Link(OneOfN(kTrigHoldoffKind, D, "mode", {{0, "time"}, {1, "event"}}, 0, HoldoffKind), kLinkA);
  Link(Double(kTrigHoldoffTime, D, "holdoff time", 4, 8,
              {5e-8, kMaxTime, 1e-8, 0, 0}, 5e-8, HoldoffTime, nullptr, HoldoffApply),
       kLinkA);
  Link(Int(kTrigHoldoffEvents, I, "holdoff time", 4, 8, 1, 16000000, 1, HoldoffEvents), kLinkA);
  Link(OneOfN(kTrigSensitivity, D, "sensitivity", {{0, "normal"}, {1, "noise reject"}, {3, "high"}},
              0, Sensitivity, NewSet(4, false), AllowedSensitivity),
       {{4, 15}, {3, 86}, {43, 11}});
  // Points at the global set itself, so controls using it follow each change to that set without
  // being told.
  sSignalSet* triggerSources = &g_TriggerCapableSources;
  Link(Source(kTrigEdgeSource, "source", SourceEntries(31, true, true), 0, EdgeGlitchSource,
              NewSet(38, false), AllowedEdgeSource, SourceApply),
       kLinkA);
  Link(Source(kTrigViolSource, "source", SourceEntries(29, true, true), 0, ViolSource,
              NewSet(38, false), AllowedViolSource, SourceApply),
       Plus(kLinkA, {{3, 10}, {35, 145}}));
  Link(OneOfN(kTrigGlitchPolarity, D, "polarity", {{1, "pos"}, {0, "neg"}}, 1, GlitchPolarity),
       kLinkA);
  // Static because the control keeps a pointer to it after Build returns.
  static sLimitsDouble widthLimits{1.5e-9, kMaxTime, 5e-10, 0, 0};
  Link(Double(kTrigWidth, D, "width", 0, 8, {}, 1.5e-9, Width, WidthLimits, WidthApply,
              &widthLimits),
       kLinkA);
  Momentary(kTrigSetPatternTo1, K, "Set Pattern To 1", SetWholePattern);
  Momentary(kTrigSetPatternTo0, K, "Set Pattern To 0", SetWholePattern);
  Momentary(kTrigSetPatternToX, K, "Set Pattern To X", SetWholePattern);
  static const char* kChannelPattern[4] = {"Channel 1 Pattern", "Channel 2 Pattern",
                                           "Channel 3 Pattern", "Channel 4 Pattern"};
  // Ids and sources run in step: s = 0-3 are channels 1-4 with ids 14-17, s = 4 is D0 with id 18,
  // and s = 35 is D31 with id 49. Each starts at 2, the don't-care level.
  for (int32_t s = 0; s < 36; ++s) {
    const std::string name = s < 4 ? kChannelPattern[s] : "D" + std::to_string(s - 4) + " Pattern";
    Link(OneOfN(kTrigFirstPattern + s, D, name.c_str(),
                {{0, " H "}, {1, " L "}, {2, " X "}, {3, "rising"}, {4, "falling"}, {5, "Both"}},
                2, PatternValue, NewSet(6, true), AllowedPattern, PatternApply),
         {{3, 62}, {3, 63}, {3, 61}, {3, 60}, {3, 51}, {3, 52}, {3, 53}, {3, 65}});
  }
  {
    // Built by hand because this list differs from SourceEntries: the names are short, and value
    // 36 reads "none" and is the default. The allowed set has size 37, since 36 is the largest
    // value.
    std::vector<sOneOfNEntry> e;
    static const char* kShort[4] = {" 1 ", " 2 ", " 3 ", " 4 "};
    for (int32_t n = 0; n < 4; ++n)
      e.push_back({n, static_cast<uint16_t>(kCodeChannel1 + n), 0, Name(kShort[n]), nullptr});
    for (int32_t d = 0; d < 32; ++d)
      e.push_back({4 + d, kCodeDigital, 0, Name(("D" + std::to_string(d)).c_str()), nullptr});
    e.push_back({36, kCodeExternal, 0, Name("none"), nullptr});
    Link(Source(kTrigClockSource, "clock", std::move(e), 36, ClockSource, NewSet(37, false),
                AllowedClockSource, nullptr),
         {{3, 51}, {3, 52}, {3, 53}, {3, 65}});
  }
  Momentary(kTrigPatternUpdate, D, "Pattern Update", PatternUpdate);
  Momentary(kTrigPatternBus1Update, D, "Pattern Bus1 Update", PatternUpdate);
  Momentary(kTrigPatternBus2Update, D, "Pattern Bus2 Update", PatternUpdate);
  // Each hex field is linked to the update control of its own pattern: 56 to 51, 57 to 52 and 58
  // to 53.
  Link(Text(kTrigPatternHex, "Pattern Hex", PatternHex, PatternTextApply), {{3, 51}});
  Link(Text(kTrigPatternBus1Hex, "Pattern Bus1 Hex", PatternHex, PatternTextApply), {{3, 52}});
  Link(Text(kTrigPatternBus2Hex, "Pattern Bus2 Hex", PatternHex, PatternTextApply), {{3, 53}});
  Link(OneOfN(kTrigPatternQual, D, "when",
              {{0, "entered"}, {1, "exited"}, {2, "present >"}, {3, "present <"}, {4, "range"}}, 0,
              PatternQual),
       kLinkA);
  Link(Double(kTrigPatternGtTime, D, "> time", 0, 8, {1.5e-9, kMaxTime, 5e-10, 0, 0}, 2e-8,
              PatternTime, PatternTimeLimits, WidthApply),
       kLinkA);
  Link(Double(kTrigPatternLtTime, D, "< time", 0, 8, {1.5e-9, kMaxTime, 5e-10, 0, 0}, 5e-8,
              PatternTime, PatternTimeLimits, WidthApply),
       kLinkA);
  // The range has its own pair of times, separate from the "present >" and "present <" times above
  // although the labels are the same. Tell them apart by id, not by name.
  Link(Double(kTrigPatternRangeMin, D, "> time", 0, 8, {1e-8, kMaxLowerBound, 5e-9, 0, 0}, 2e-8,
              PatternTime, nullptr, RangeMinApply),
       kLinkA);
  Link(Double(kTrigPatternRangeMax, D, "< time", 0, 8, {1.5e-8, kMaxTime, 5e-9, 0, 0}, 5e-8,
              PatternTime, nullptr, RangeMaxApply),
       kLinkA);
  Link(OneOfN(kTrigStateLogic, D, "pattern", {{1, "and"}, {0, "nand"}}, 1, StateLogic), kLinkB);
  Link(Momentary(kTrigPatternWrite, D, "Pattern Write", PatternWrite), kLinkB);
  Link(Double(kTrigDelayTime, D, "time", 0, 8, {5e-9, kMaxTime, 5e-10, 0, 0}, 3e-8, DelayTime,
              DelayTimeLimits, WidthApply),
       Plus(kLinkB, {{3, 1}}));
  Link(Int(kTrigDelayEvents, D, "event", 4, 8, 0, 16000000, 0, DelayEvents), kLinkB);
  // One set for the three delay sources below. The after-initialisation handler fills it through
  // the arm source, so giving that control a set of its own would leave the other two without
  // their sources.
  sSignalSet* delaySources = NewSet(38, false);
  Source(kTrigArmSource, "arm on", SourceEntries(29, true, true), 0, DelaySource, delaySources,
         nullptr, SourceApply);
  Link(OneOfN(kTrigArmSlope, I, "slope", {{1, "positive"}, {0, "negative"}}, 1), {{3, 85}});
  Source(kTrigEventSource, "event", SourceEntries(29, true, true), 0, DelaySource, delaySources,
         nullptr, SourceApply);
  Link(OneOfN(kTrigEventSlope, I, "slope", {{1, "positive"}, {0, "negative"}}, 1), {{3, 85}});
  Source(kTrigDelaySource, "trigger on", SourceEntries(29, true, true), 0, DelaySource, delaySources,
         nullptr, SourceApply);
  Link(OneOfN(kTrigDelaySlope, I, "slope", {{1, "positive"}, {0, "negative"}}, 1), {{3, 85}});
  Link(Source(kTrigTvSource, "source", SourceEntries(-1, false, false), 0, TvSource, triggerSources,
              nullptr, SourceApply),
       {{3, 84}, {3, 86}});
  Link(OneOfN(kTrigTvPolarity, D, "sync polarity", {{0, "neg"}, {1, "pos"}}, 0), {{3, 84}, {3, 86}});
  Link(OneOfN(kTrigTvField, D, "field", {{0, " 1 "}, {1, " 2 "}}, 0),
       {{3, 78}, {3, 83}, {4, 15}, {43, 11}, {3, 86}});
  {
    sControl* line = Int(kTrigTvLine, D, "line", 0, 3, 1, 263, 1);
    // Int takes no validator, so both the routine and its flag are set here, as the other helpers
    // do for theirs.
    line->value->continuous.validate = TvLineLimits;
    line->flags |= kCtlPreValidate;
    Link(line, {{3, 83}, {4, 15}, {43, 11}, {3, 86}});
  }
  // All four standards are allowed at first; the after-initialisation handler takes 2 out on
  // models with the secondary chip.
  OneOfN(kTrigTvStandard, D, "standard",
         {{0, "525/60 Hz"}, {1, "625/50 Hz"}, {2, "875/60 Hz"}, {3, "user defined"}}, 0, TvStandard,
         NewSet(4, true));
  Link(Int(kTrigTvEdgeNumber, D, "edge number", 0, 8, 1, 16000000, 1, TvEdgeNumber), kLinkB);
  Link(OneOfN(kTrigTvUserLevel, D, "polarity", {{0, "neg"}, {1, "pos"}}, 0), {{3, 84}, {3, 86}});
  Link(OneOfN(kTrigTvUserEdge, D, "trigger on", {{1, "rising"}, {0, "falling"}}, 0), {{3, 84}, {3, 86}});
  Momentary(kTrigTvApply, D, nullptr, TvApply);
  Momentary(kTrigTvSourceApply, D, nullptr, TvSourceApply);
  Momentary(kTrigDelayApply, D, nullptr, DelayApply);
  Momentary(kTrigApply, D, nullptr, trig_cb::Apply);
  // The defaults of this pair, 28 and 26 microseconds, keep the upper time above the lower one, as
  // their limits do.
  Double(kTrigTvUserMaxTime, I, "< time", 4, 8, {5.5e-9, kMaxTime, 5e-10, 0, 0}, 2.8e-5,
         TvUserTime, nullptr, TvUserMaxApply);
  Double(kTrigTvUserMinTime, I, "> time", 4, 8, {5e-9, kMaxLowerBound, 5e-10, 0, 0}, 2.6e-5,
         TvUserTime, nullptr, TvUserMinApply);
  Link(OneOfN(kTrigWidthQual, D, "direction", {{0, "width <"}, {1, "width >"}}, 0, WidthQual),
       kLinkA);
  Link(OneOfN(kTrigDelayBy, D, "delay by", {{0, "time"}, {1, "event"}}, 1, DelayBy),
       {{3, 86}, {3, 67}, {3, 68}, {3, 73}, {3, 69}, {3, 71}, {3, 1}, {3, 85}});
  OneOfN(kTrigViolType, D, "type", {{1, "setup"}, {2, "transition"}, {3, "Pulse Width"}, {0, "runt"}},
         1, ViolType, NewSet(4, false), AllowedViolType);
  // Offers the four analog channels only and starts at value 1, channel 2, while the violation
  // source starts at channel 1, so clock and data differ by default.
  Source(kTrigClockSourceSH, "clock", SourceEntries(-1, false, false), 1, ClockSourceSH, NewSet(38, false),
         AllowedClockSourceSH, nullptr);
  Link(OneOfN(kTrigClockSlopeSH, I, "slope", {{1, "rising"}, {0, "falling"}}, 1, ClockSlopeSH), {{3, 86}});
  OneOfN(kTrigSetupHoldMode, D, "mode", {{0, "setup time"}, {1, "hold time"}, {2, "setup and hold"}},
         2, SetupHoldMode);
  OneOfN(kTrigTransitionQual, D, "trigger on", {{1, "> time"}, {0, "< time"}}, 0, TransitionQual);
  Link(OneOfN(kTrigTransitionEdge, D, "direction", {{0, "rise time"}, {1, "fall time"}}, 0,
              TransitionEdge), {{3, 86}});
  Link(OneOfN(kTrigRuntPolarity, D, "direction", {{1, "positive"}, {0, "negative"}, {2, "Either"}},
              1, RuntPolarity),
       {{3, 111}, {3, 86}});
  // One record for both setup and hold time: a change to its bounds through either control applies
  // to the other too.
  static sLimitsDouble setupHoldLimits{1.5e-9, 2e-8, 5e-10, 0, 0};
  Double(kTrigSetupTime, D, "time", 3, 3, {}, 1.5e-9, SetupTime, SetupHoldLimits, SetupHoldApply,
         &setupHoldLimits);
  Link(Double(kTrigHoldTime, D, "time", 3, 3, {}, 1.5e-9, HoldTime, SetupHoldLimits,
              SetupHoldApply, &setupHoldLimits),
       kLinkA);
  Link(OneOfN(kTrigEdgeCoupling, D, "coupling",
              {{0, "DC"}, {1, "AC"}, {3, "LF Reject"}, {2, "HF Reject"}}, 0, Coupling),
       {{3, 86}});
  Link(OneOfN(kTrigExtSlope, I, "slope", {{1, "rising"}, {0, "falling"}}, 1, ExtSlope), kLinkA);
  {
    Storage& s = S();
    // Its step (step mode 1) is one resolution: a knob click or a step request moves it 1 mV.
    constexpr float kExtLevelResolution = 0.001f;
    // The group's only float value, so it is put together here without a helper of its own.
    sLimitsFloat* l = &s.limitsF.emplace_back(
        sLimitsFloat{-5.0f, 5.0f, kExtLevelResolution, kExtLevelResolution, kExtLevelResolution});
    Cells cells = Allocate(4);
    sContinuousValue v{kSubtypeFloat, 1, 6, 0, nullptr, l, nullptr, cells.current,
                       cells.defaults, cells.shadow, nullptr, nullptr};
    Link(Add(kTrigExtLevel, kControlContinuous, D, "level", &s.values.emplace_back(v), ExtLevel),
         {{43, 9}, {43, 11}});
  }
  Momentary(kTrigKeyMode, K, "mode", KeyMode);
  Momentary(kTrigKeySource, K, "source", KeySource);
  Momentary(kTrigKeySlope, K, "slope", KeySlope);
  Momentary(kTrigKeySweep, K, "sweep", KeySweep);
  Momentary(kTrigKeyCoupling, K, "coupling", KeyCoupling);
  Link(Source(kTrigGlitchSource, "source", SourceEntries(29, true, true), 0, EdgeGlitchSource,
              triggerSources, nullptr, SourceApply),
       Plus(kLinkA, {{3, 10}, {35, 145}}));
  OneOfN(kTrigRuntTimeQual, D, "time qualified", {{0, "off"}, {1, "on"}}, 0, RuntTimeQual,
         NewSet(2, true), AllowedRuntTimeQual);
  Momentary(kTrigKeyLevels, K, "coupling", KeyLevels);
  {
    // Values 0 to 11 have no fixed name; only aux, line and digital are named here.
    std::initializer_list<Entry> levels = {{0, nullptr},  {1, nullptr},  {2, nullptr},
                                           {3, nullptr},  {4, nullptr},  {5, nullptr},
                                           {6, nullptr},  {7, nullptr},  {8, nullptr},
                                           {9, nullptr},  {10, nullptr}, {11, nullptr},
                                           {12, "aux"},   {13, "line"},  {14, "digital"}};
    OneOfN(kTrigKnobLevel, D, "source", levels, 0, KnobLevel, NewSet(15, true), AllowedKnobLevel);
  }
  OneOfN(kTrigAdvMode, D, "advanced",
         {{0, "pattern"}, {1, "state"}, {2, "delay"}, {3, "violation"}, {4, "TV"}, {5, "communication"}},
         0, AdvMode, NewSet(6, false), AllowedAdvMode);
  // Uses the numbers of kTrigAdvMode but has one entry, 0, for both pattern and state. Value 1 is
  // missing from this list, so a state setting of 1 there has no entry of its own here.
  OneOfN(kTrigAdvSelect, D, "advanced",
         {{0, "Pattern/State"}, {2, "delay"}, {3, "violation"}, {4, "TV"}, {5, "communication"}}, 0,
         AdvSelect, NewSet(6, false), AllowedAdvSelect);
  Link(OneOfN(kTrigWidthPolarity, D, "polarity", {{1, "pos"}, {0, "neg"}}, 1, WidthPolarity),
       kLinkA);
  Link(OneOfN(kTrigPatternTimeout, D, "trigger on", {{0, "pattern exits"}, {1, "timeout"}}, 0,
              PatternTimeout),
       {{3, 86}, {3, 65}, {4, 15}, {43, 11}, {2, 0}, {2, 2}, {4, 13}});
  Link(OneOfN(kTrigSerialEnable, I, "communication", {{0, "off"}, {1, "on"}}, 0),
       {{3, 116}, {3, 115}});
  Link(OneOfN(kTrigSerialPolarity, D, "polarity", {{1, "pos"}, {0, "neg"}}, 1, SerialPolarity),
       kLinkA);
  Link(Source(kTrigSerialSource, "source", SourceEntries(-1, false, false), 0, SerialSource,
              &g_ModelAnalogInputs, nullptr, SourceApply),
       kLinkA);
  Link(OneOfN(kTrigSerialKind, I, "encoding", {{0, "rz"}, {1, "nrz"}}, 0, SerialRecord), {{3, 129}});
  // These are entry values, not bits: value 0 shows " 1 " and value 1 shows " 0 ". The defaults 1,
  // 0, 1, 0, 1, 1 therefore read as the bits 0 1 0 1 0 0.
  const int32_t symbols[6] = {1, 0, 1, 0, 1, 1};
  for (int32_t i = 0; i < 6; ++i)
    Link(OneOfN(kTrigSerialSymbol1 + i, I, "bit", {{0, " 1 "}, {1, " 0 "}, {2, "-1"}}, symbols[i],
                SerialRecord),
         {{43, 9}, {4, 13}});
  {
    // The count runs from 1 to 6, matching the six symbol controls above. Its validator and flag
    // are added by hand, as for the TV line.
    sControl* count = Int(kTrigSerialCount, I, "bit", 0, 2, 1, 6, 5, SerialRecord);
    count->value->continuous.validate = SerialCountLimits;
    count->flags |= kCtlPreValidate;
    Link(count, {{43, 9}, {4, 13}});
  }
  Link(Double(kTrigSerialBitTime, I, "bit period", 0, 6, {1e-10, 0.001, 1e-14, 0, 0}, 1e-7,
              SerialBitTime),
       {{43, 9}, {4, 13}});
  Momentary(kTrigKeySensitivity, K, "hysteresis", KeySensitivity);
  Source(kTrigDigitalLevelSource, "source", SourceEntries(29, true, true), 4, nullptr,
         NewSet(38, false), nullptr, nullptr);
  // Lists the same six values as the pattern controls so that the numbers agree, but allows only 3
  // to 5, the edges; a level cannot be chosen.
  OneOfN(kTrigPatternLastEdge, I, "Pattern Last Edge",
         {{0, " H "}, {1, " L "}, {2, " X "}, {3, "rising"}, {4, "falling"}, {5, "Both"}}, 3,
         nullptr, &S().sets.emplace_back(sSignalSet(6, 3, 5)));

  // The closing null must be added after the last control and before the descriptor takes the
  // list's address, since adding to the list may move it.
  st.list.push_back(nullptr);
  st.descriptor = {GroupList(st.list.data()), GroupAfterInit(AfterInit), GroupReset(ResetDefaults),
                   GroupEnd()};
}

int32_t g_previousSweep = 0;

}  // namespace

// The descriptor is the last thing Build fills, so an empty one means the group has not been
// built. Later calls return the same descriptor and leave the values alone.
const sGroupTag* TriggerGroupDescriptor() {
  if (S().descriptor.empty()) Build();
  return S().descriptor.data();
}

void InstallTriggerGroup() { SetGroupDescriptor(kGroupTrigger, TriggerGroupDescriptor()); }

// Searches by id because ids have gaps (54, 55 and 66, for instance) and so are not positions. The
// list's closing null is skipped by the test.
sControl* TrigControl(int32_t id) {
  for (sControl* c : S().list)
    if (c && c->id == id) return c;
  return nullptr;
}

// Reads choices and whole numbers only. For a double, float, text or momentary control it gives 0,
// which cannot be told from a real 0; use TrigDouble for times and levels.
int32_t TrigInt(int32_t id) {
  sControl* c = TrigControl(id);
  if (!c || !c->value) return 0;
  if (c->kind == kControlOneOfN) return *c->value->oneofn.current;
  if (IsContinuousInt(c)) return *static_cast<int32_t*>(c->value->continuous.current);
  return 0;
}

// Tries the control as a continuous value first, then as a choice, whose value is returned as a
// number. Other kinds give 0.
double TrigDouble(int32_t id) {
  sControl* c = TrigControl(id);
  if (!c || !c->value) return 0;
  double d = 0;
  if (GetContinuousAsDouble(c, &d)) return d;
  return c->kind == kControlOneOfN ? *c->value->oneofn.current : 0;
}

// Aux (36) and line (37) count on every model, whether or not the trigger-capable set contains
// them.
bool IsEdgeSource(int32_t source) {
  return source == 36 || source == 37 || g_TriggerCapableSources.Contains(source);
}

int32_t PreviousSweep() { return g_previousSweep; }
void SetPreviousSweep(int32_t sweep) { g_previousSweep = sweep; }

// Returns the one shared set, not a copy, so callers change it in place. Size 38 covers the source
// numbers 0 to 37, and the after-initialisation handler empties it.
sSignalSet& ActiveTrigSources() {
  static sSignalSet s(38);
  return s;
}
