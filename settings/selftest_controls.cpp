/*
 * Builds the self-test settings group over three records in a block that the caller supplies:
 * current values, shadow and defaults. SelfTestGroupDescriptor does this on its first call and
 * returns the tags through which the settings system reaches the control list and the start-up,
 * re-apply and reset handlers. The button callbacks hold no test logic; they pass the press to the
 * installed neighbours object. The names of the test channels and attenuator relays come later
 * through the two setter functions, which have an effect only once the group is built. A single
 * static sGroup holds the state shared by these paths.
 */
#include "settings/selftest_controls.h"

#include <deque>
#include <string>
#include <vector>

#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/options.h"
#include "core/signal_set.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/neighbours.h"
#include "settings/selftest_group.h"

namespace selftest_controls {

cContract<cSelfTestGroupNeighbours> g_neighbours;

constexpr int32_t kSelectChoices = 3, kLoopChoices = 3, kOffOnChoices = 2, kColorChoices = 5;
constexpr int32_t kAttenChoices = 6;
constexpr int32_t kCountDigits = 8;
// The first two are the loop count maxima chosen at start-up; the last two replace them when
// LoopCountLimits runs.
constexpr int32_t kLoopUserMax = 10, kLoopServiceMax = 1000, kLoopOnMax = 100, kLoopOffMax = 1;
constexpr int32_t kAttenInitMax = 1000000000;
constexpr int32_t kRemoteStartMode = 0x10000;
// The external input is member 4 of the choice list but channel 3 for the hardware call. Member 3
// also maps to 3, which causes no clash because a model offers either channels 3 and 4 or the
// external input.
constexpr int32_t kExternalHardwareChannel = 3;

const char* const kSelectNames[] = {"Keyboard Test", "LED Test", "Scope SelfTest"};
const char* const kLoopNames[] = {"off", "Loop N times", "Loop N times or stop on failure"};
const char* const kOffOnNames[] = {"Off", "On"};
const char* const kColorNames[] = {"Black", "White", "Red", "Blue", "Green"};
const char* const kAttenNames[] = {"Channel 1", "Channel 2", "Channel 3", "Channel 4", "External",
                                   "All"};
// Indexed by control id when the records are built, so the order here must follow the ids.
const char* const kControlNames[] = {
    "Start SelfTest",    "SelfTest Select",   "Channel Select",      "Loop Select",
    "Loop Count",        "Print Diagnostics", "Clear Logs",          "Show Instructions",
    "Logging Off",       "Screen Color Select", "Reset Atten Count", "Atten Channel Select",
    "Atten Relay Select", "Atten Init Count", "IEEE Remote Start",   "Kvib Remote Start"};

// The three record pointers are null until Build runs. The deques keep their elements in place
// while growing, which matters because controls point at values, values point at entries, and the
// front-panel key is bound to a control's address.
struct sGroup {
  sSelfTestGroupRecord* current = nullptr;
  sSelfTestGroupRecord* shadow = nullptr;
  sSelfTestGroupRecord* defaults = nullptr;
  std::deque<sControlValue> values;
  std::deque<std::vector<sOneOfNEntry>> entries;
  std::deque<sControl> controls;
  std::vector<sControl*> list;
  sLimitsInt loopLimits{1, kLoopUserMax, 1, 1};
  sLimitsInt attenLimits{0, kAttenInitMax, 1, 1};
  sSignalSet attenAllowed{128};
  // Choices named at run time: the names are kept here, the entries point at them after the
  // caller's texts are gone.
  struct sRunTimeChoices {
    // Stays null until Build has made the value, and SetRunTimeChoices does nothing while it is
    // null.
    sControlValue* value = nullptr;
    std::vector<std::string> names;
    std::vector<const char*> namePointers;
    std::vector<sOneOfNEntry> entries;
  };
  sRunTimeChoices channels, relays;
  uint32_t attenSet = 0;
};

sGroup& G() {
  static sGroup g;
  return g;
}

// The caller may keep the data pointer of the result: the vector is already full, and the deque
// does not move it when later lists are added.
std::vector<sOneOfNEntry>& Entries(int32_t count, const char* const* names) {
  auto& e = G().entries.emplace_back();
  for (int32_t i = 0; i < count; ++i)
    e.push_back(sOneOfNEntry{i, 0, 0, names ? &names[i] : nullptr, nullptr});
  return e;
}

// A count of 0 gives a null entry pointer, as for the relay list before its names are set. A count
// above 0 without names gives unnamed entries, as for the single test channel at first.
sControlValue OneOfN(int32_t count, const char* const* names, int32_t* cur, int32_t* sh,
                     const int32_t* def, sSignalSet* allowed = nullptr,
                     ControlValidateFn validate = nullptr) {
  return sControlValue(sOneOfNValue{count, 0, 0, cur, def,
                                    count ? Entries(count, names).data() : nullptr, allowed,
                                    validate, sh});
}

// The limits are held by pointer, so changing loopLimits.max later takes effect without rebuilding
// the value.
sControlValue Integer(sLimitsInt* limits, int32_t* cur, int32_t* sh, const int32_t* def,
                      ControlValidateFn validate = nullptr) {
  return sControlValue(sContinuousValue{kSubtypeInt, 0, kCountDigits, 0, nullptr, limits,
                                        validate, cur, def, sh, nullptr, nullptr});
}

// The members "Reset Atten Count" sets for "all": 0, 1 and 5, with 2 and 3 on a four-channel
// model, else 4 (the external input).
void SetAttenChannelSet() {
  // One bit per member: a four-channel model gets bits 0, 1, 2, 3 and 5, which is 0x2F, and any
  // other gets bits 0, 1, 4 and 5, which is 0x33.
  uint32_t set = 1u << 0 | 1u << 1 | 1u << kAttenChannelAll;
  if (g_InstrumentInfo.IsFourChannel())
    set |= 1u << 2 | 1u << 3;
  else
    set |= 1u << kAttenChannelExternal;
  G().attenSet = set;
}

// ---- callbacks

void AcceptEveryValue(sControl*, sControlRequest*) {}

// "Loop Count"'s limits: 100 while looping, else 1.
void LoopCountLimits(sControl*, sControlRequest*) {
  // Installed as the validate entry of the loop count, so the maximum follows the loop selection
  // in force at that request. With looping off the range is 1 to 1. Before the group is built
  // there is no selection to read, and the maximum is 1 as well.
  sGroup& g = G();
  g.loopLimits.max = g.current && g.current->loopSelect != kLoopOff ? kLoopOnMax : kLoopOffMax;
}

void UpdateAttenChannelChoices(sControl*, sControlRequest*) {
  // Emptied and refilled each time, so the allowed choices match the model even if it was read
  // differently before. The arguments are unused, which lets the start-up handler call this with
  // nulls. The members must agree with those in SetAttenChannelSet.
  sSignalSet& allowed = G().attenAllowed;
  allowed.Clear();
  allowed.Add(0).Add(1).Add(kAttenChannelAll);
  if (g_InstrumentInfo.IsFourChannel())
    allowed.Add(2).Add(3);
  else
    allowed.Add(kAttenChannelExternal);
}

void StartPressed(sControl*, uint32_t) { SelfTestGroupNeighbours().StartSelfTest(); }
void RemoteStartPressed(sControl*, uint32_t) { SelfTestGroupNeighbours().RemoteStartSelfTest(); }
void KvibStartPressed(sControl*, uint32_t) { SelfTestGroupNeighbours().KvibRemoteStartSelfTest(); }
void PrintPressed(sControl*, uint32_t) { SelfTestGroupNeighbours().PrintLog(); }
// The dialogs clear the logs directly; the control clears them for a remote command only.
void ClearLogsPressed(sControl*, uint32_t) {
  cSelfTestGroupNeighbours& n = SelfTestGroupNeighbours();
  if (n.InRemoteCommand()) n.ClearAllLogs();
}
void ShowAttenPressed(sControl*, uint32_t) { SelfTestGroupNeighbours().ShowAttenCount(); }

void ResetAttenPressed(sControl*, uint32_t) {
  sGroup& g = G();
  // Without a built group there is neither a channel nor a count to use.
  if (!g.current) return;
  cSelfTestGroupNeighbours& n = SelfTestGroupNeighbours();
  const int32_t c = g.current->attenChannel, count = g.current->attenInitCount;
  auto hardware = [](int32_t member) {
    return member == kAttenChannelExternal ? kExternalHardwareChannel : member;
  };
  if (c != kAttenChannelAll) {
    n.SetAttenCount(hardware(c), count);
  } else {
    // The loop stops below the "all" member, whose bit is also in the set but names no real
    // channel. A four-channel model writes hardware channels 0, 1, 2 and 3; another model takes
    // members 0, 1 and 4 and writes 0, 1 and 3.
    for (int32_t i = 0; i < kAttenChannelAll; ++i)
      if (g.attenSet >> i & 1u) n.SetAttenCount(hardware(i), count);
  }
  // Shown once, after the last count is written, so the display has the new numbers.
  n.ShowAttenCount();
}

// Puts "Show Instructions" back as it was when it was 0 or 1.
void KeepShowInstructions(int32_t before) {
  // Writes current and shadow together so that the two agree. A value other than 0 or 1 becomes 0.
  // The group must be built, as the pointers are not checked.
  sGroup& g = G();
  const int32_t v = before == 0 || before == 1 ? before : 0;
  g.current->showInstructions = g.shadow->showInstructions = v;
}

void SelfTestAfterInit(int32_t) {
  sGroup& g = G();
  // Build has computed the set already; this repeats it with the model as known after start-up.
  SetAttenChannelSet();
  const bool wide = g_CmdSwitches.internalMode || g_CmdSwitches.serviceMode;
  // Internal or service mode allows up to 1000 loops and normal use up to 10, until the loop
  // count's validate entry sets its own maximum.
  g.loopLimits.max = wide ? kLoopServiceMax : kLoopUserMax;
  UpdateAttenChannelChoices(nullptr, nullptr);
  // The list ends with a null, which has to be skipped here.
  for (sControl* c : g.list)
    if (c) SettingsNeighbours().BroadcastControlChanged(c);
  for (sControl& c : g.controls)
    if (c.id == kSelfTestIeeeRemoteStart) BindFrontPanelKey(kRemoteStartKey, &c, kRemoteStartMode);
}

void SelfTestReapply(int32_t group, int32_t) {
  // Read before the group is marked and put back afterwards, so that re-applying the group does
  // not change whether instructions are shown.
  const int32_t before = G().current->showInstructions;
  MarkGroupChanged(group, 0, 1);
  KeepShowInstructions(before);
}

void SelfTestReset(int32_t group) {
  sGroup& g = G();
  const int32_t before = g.current->showInstructions;
  // Copied before the defaults overwrite the record, since the attenuator channel and relay are
  // taken from it afterwards. The initial count is not among the kept values and returns to 0.
  const sSelfTestGroupRecord keep = *g.current;
  *g.current = *g.defaults;
  *g.shadow = *g.defaults;
  // The attenuator choices are service choices, not part of a setup.
  g.current->attenChannel = g.shadow->attenChannel = keep.attenChannel;
  g.current->attenRelay = g.shadow->attenRelay = keep.attenRelay;
  KeepShowInstructions(before);
  // Marking comes last, so whatever reacts to it finds the restored values and not the bare
  // defaults.
  MarkGroupChanged(group, 0, 1);
}

// Lays the records over the caller's memory, which must stay valid as long as the controls are
// used. The caller checks the size and the current pointer first. It must run once only, because
// it appends to the lists in sGroup.
void Build(sSettingsBlock block) {
  sGroup& g = G();
  g.current = reinterpret_cast<sSelfTestGroupRecord*>(block.current);
  g.shadow = reinterpret_cast<sSelfTestGroupRecord*>(block.shadow);
  g.defaults = reinterpret_cast<sSelfTestGroupRecord*>(block.defaults);
  // Fields not named below start at 0. The loop count needs its own value because its lower limit
  // is 1.
  sSelfTestGroupRecord d{};
  d.select = kSelfTestScope;
  d.loopCount = 1;
  d.attenChannel = kAttenChannelAll;
  *g.defaults = *g.current = *g.shadow = d;
  SetAttenChannelSet();
  sSelfTestGroupRecord& c = *g.current;
  sSelfTestGroupRecord& s = *g.shadow;
  sSelfTestGroupRecord& f = *g.defaults;
  // One row of the table below. The value is copied out of it into the group's storage, so the
  // table may vanish when Build returns.
  struct sSpec {
    int32_t kind, id;
    uint32_t flags;
    sControlValue value;
    ControlNotifyFn notify;
  };
  // Fills the value column of the momentary rows; it is never stored, as those controls get a null
  // value pointer.
  const sControlValue none(sOneOfNValue{});
  // clang-format off
  const sSpec specs[] = {
      {kControlMomentary, kSelfTestStart, kCtlSkip, none, StartPressed},
      {kControlOneOfN, kSelfTestSelect, 0, OneOfN(kSelectChoices, kSelectNames, &c.select, &s.select, &f.select), nullptr},
      {kControlOneOfN, kSelfTestChannelSelect, 0, OneOfN(1, nullptr, &c.channel, &s.channel, &f.channel, nullptr, AcceptEveryValue), nullptr},
      {kControlOneOfN, kSelfTestLoopSelect, 0, OneOfN(kLoopChoices, kLoopNames, &c.loopSelect, &s.loopSelect, &f.loopSelect), nullptr},
      {kControlContinuous, kSelfTestLoopCount, kCtlPreValidate, Integer(&g.loopLimits, &c.loopCount, &s.loopCount, &f.loopCount, LoopCountLimits), nullptr},
      {kControlMomentary, kSelfTestPrint, kCtlSkip, none, PrintPressed},
      {kControlMomentary, kSelfTestClearLogs, kCtlSkip, none, ClearLogsPressed},
      {kControlOneOfN, kSelfTestShowInstructions, 0, OneOfN(kOffOnChoices, kOffOnNames, &c.showInstructions, &s.showInstructions, &f.showInstructions), nullptr},
      {kControlOneOfN, kSelfTestLoggingOff, 0, OneOfN(kOffOnChoices, kOffOnNames, &c.loggingOff, &s.loggingOff, &f.loggingOff), nullptr},
      {kControlOneOfN, kSelfTestScreenColor, 0, OneOfN(kColorChoices, kColorNames, &c.screenColor, &s.screenColor, &f.screenColor), nullptr},
      {kControlMomentary, kSelfTestResetAttenCount, kCtlSkip, none, ResetAttenPressed},
      {kControlOneOfN, kSelfTestAttenChannel, kCtlSkip | kCtlPreValidate, OneOfN(kAttenChoices, kAttenNames, &c.attenChannel, &s.attenChannel, &f.attenChannel, &g.attenAllowed, UpdateAttenChannelChoices), ShowAttenPressed},
      {kControlOneOfN, kSelfTestAttenRelay, kCtlSkip, OneOfN(0, nullptr, &c.attenRelay, &s.attenRelay, &f.attenRelay, nullptr, AcceptEveryValue), ShowAttenPressed},
      {kControlContinuous, kSelfTestAttenInitCount, 0, Integer(&g.attenLimits, &c.attenInitCount, &s.attenInitCount, &f.attenInitCount), nullptr},
      {kControlMomentary, kSelfTestIeeeRemoteStart, kCtlSkip, none, RemoteStartPressed},
      {kControlMomentary, kSelfTestKvibRemoteStart, kCtlSkip, none, KvibStartPressed},
  };
  // clang-format on
  for (const sSpec& sp : specs) {
    sControlValue* value =
        sp.kind == kControlMomentary ? nullptr : &g.values.emplace_back(sp.value);
    // The two lists whose names arrive at run time are remembered here, so the setters can reach
    // them without a search.
    if (sp.id == kSelfTestChannelSelect) g.channels.value = value;
    if (sp.id == kSelfTestAttenRelay) g.relays.value = value;
    g.list.push_back(&g.controls.emplace_back(sControl{sp.kind, sp.flags, kGroupSelfTest, sp.id,
                                                       &kControlNames[sp.id], value, sp.notify,
                                                       nullptr, 0, nullptr}));
  }
  g.list.push_back(nullptr);
}

}  // namespace selftest_controls

cSelfTestGroupNeighbours& SelfTestGroupNeighbours() {
  return selftest_controls::g_neighbours.Get();
}
void InstallSelfTestGroupNeighbours(std::unique_ptr<cSelfTestGroupNeighbours> impl) {
  selftest_controls::g_neighbours.Install(std::move(impl));
}

const sGroupTag* SelfTestGroupDescriptor(sSettingsBlock block) {
  using namespace selftest_controls;
  // The first call decides the result for good: later calls return the same pointer, null
  // included, whatever block they pass.
  static const sGroupTag* descriptor = [&]() -> const sGroupTag* {
    // A block smaller than the record is refused, because Build writes whole records into it.
    if (block.current == nullptr || block.size < sizeof(sSelfTestGroupRecord)) return nullptr;
    Build(block);
    static sGroupTag tags[] = {GroupList(G().list.data()), GroupAfterInit(SelfTestAfterInit),
                               GroupReapply(SelfTestReapply), GroupReset(SelfTestReset),
                               GroupEnd()};
    return tags;
  }();
  return descriptor;
}

// Returns a copy, so changing it does not affect the settings. Before the group is built the
// fields are zero, which for the loop count differs from its default of 1.
sSelfTestGroupRecord SelfTestControlValues() {
  const selftest_controls::sGroup& g = selftest_controls::G();
  return g.current ? *g.current : sSelfTestGroupRecord{};
}

namespace selftest_controls {

// The entries of `c` become `names` (values 0, 1, ...), the first chosen (none without names).
void SetRunTimeChoices(sGroup::sRunTimeChoices& c, const char* const* names, int32_t count) {
  if (!c.value) return;
  sOneOfNValue& v = c.value->oneofn;
  // Each layer is completed before the next takes addresses in it: first the copied texts, then
  // the pointers to them, then the entries that point at those pointers. Filling them together
  // could leave earlier addresses dangling when a vector grows.
  c.names.assign(names, names + count);
  c.namePointers.clear();
  for (const std::string& n : c.names) c.namePointers.push_back(n.c_str());
  v.count = count;
  c.entries.clear();
  for (int32_t i = 0; i < count; ++i)
    c.entries.push_back(sOneOfNEntry{i, 0, 0, &c.namePointers[i], nullptr});
  v.entries = count ? c.entries.data() : nullptr;
  // Three names give the values 0, 1 and 2 with 0 selected; no names give a null entry list and
  // the selection -1. The old selection is not kept, even if its name is still present, and it is
  // written without a control request.
  const int32_t selection = count ? 0 : -1;
  *v.current = selection;
  if (v.shadow) *v.shadow = selection;
}

}  // namespace selftest_controls

void SetSelfTestChannelChoices(const char* const* names, int32_t count) {
  selftest_controls::SetRunTimeChoices(selftest_controls::G().channels, names, count);
}

void SetAttenRelayChoices(const char* const* names, int32_t count) {
  selftest_controls::SetRunTimeChoices(selftest_controls::G().relays, names, count);
}

// Bit i stands for member i of the attenuator choice list. The result is 0 until the group is
// built or the start-up handler has run.
uint32_t AttenChannelSet() { return selftest_controls::G().attenSet; }
