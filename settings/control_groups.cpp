#include "settings/histogram_settings.h"
#include "settings/control_groups.h"
#include "settings/cal_controls.h"
#include "settings/selftest_controls.h"

#include "settings/acquisition_records.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "settings/colour_schemes.h"
#include "settings/digital_channels.h"
#include "settings/digital_pods.h"
#include "settings/display_debug_controls.h"
#include "settings/peek_poke_controls.h"
#include "settings/service_debug_controls.h"
#include "settings/display_settings.h"
#include "settings/display_switches.h"
#include "settings/fft_callbacks.h"
#include "settings/marker_modes.h"
#include "settings/mask_group.h"
#include "settings/files_group.h"
#include "settings/function_controls.h"
#include "settings/interface_preferences.h"
#include "settings/limit_test_settings.h"
#include "settings/measure_setup.h"
#include "settings/measure_slots_section.h"
#include "settings/preference_records.h"
#include "settings/memory_controls.h"
#include "settings/serial_settings.h"
#include "settings/setup_slots.h"
#include "settings/startup_values.h"
#include "settings/text_records.h"
#include "settings/timebase.h"
#include "settings/utility_controls.h"
#include "signals/constant_sets.h"

#include <array>
#include <cfloat>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Stand-in controls of a group whose owner is not built yet.
enum PKind : int32_t { kO, kD, kF, kI, kU, kM, kT };
struct StandIn {
  int32_t id;
  PKind kind;
  int32_t n;  // OneofN: entry count; text: maximum length
  const char* name;
  int32_t first = 0;  // OneofN: the first entry's value (the others follow it), also the default
  const char* const* entryNames = nullptr;  // OneofN: the entries' names, when they have any
};

// The blocks of current values, sized as their owners fill them.
struct Block {
  std::vector<uint8_t> current, shadow, defaults;
  size_t used = 0;
  explicit Block(size_t size) : current(size), shadow(size), defaults(size) {}
};

struct Storage {
  std::deque<sControl> controls;
  std::deque<sControlValue> values;
  std::deque<std::vector<sOneOfNEntry>> entries;
  std::deque<const char*> names;
  std::deque<sLimitsDouble> limitsD;
  std::deque<sLimitsFloat> limitsF;
  std::deque<sLimitsInt> limitsI;
  std::deque<sLimitsUInt> limitsU;
  std::deque<std::vector<uint8_t>> cells;  // values that do not fit in a block
  std::deque<std::vector<sControl*>> lists;
  std::deque<std::vector<sGroupTag>> descriptors;
  std::unique_ptr<Block> blocks[kControlGroupCount];
  std::unique_ptr<Block> functionBlock, measureSlots;
};

Storage& ControlGroupsS() {
  static Storage s;
  return s;
}

// Three cells (current, shadow, default) of `bytes` each: in the block when it still fits.
struct Cells {
  uint8_t *current, *shadow, *defaults;
};
Cells Allocate(Block* block, size_t bytes) {
  if (block) {
    size_t at = (block->used + (bytes >= 8 ? 7 : 3)) & ~static_cast<size_t>(bytes >= 8 ? 7 : 3);
    if (at + bytes <= block->current.size()) {
      block->used = at + bytes;
      return {&block->current[at], &block->shadow[at], &block->defaults[at]};
    }
  }
  auto& c = ControlGroupsS().cells.emplace_back(bytes * 3 + 8, 0);
  return {c.data(), c.data() + bytes, c.data() + 2 * bytes};
}

sControl* MakeControl(int32_t group, const StandIn& sp, Block* block) {
  Storage& st = ControlGroupsS();
  const char* const* name = sp.name ? &st.names.emplace_back(sp.name) : nullptr;
  sControl c{};
  c.group = group;
  c.id = sp.id;
  c.name = name;
  switch (sp.kind) {
    case kO: {
      auto& e = st.entries.emplace_back();
      for (int32_t i = 0; i < sp.n; ++i)
        e.push_back(sOneOfNEntry{sp.first + i, 0, 0, sp.entryNames ? &sp.entryNames[i] : nullptr, nullptr});
      Cells cells = Allocate(block, 4);
      for (uint8_t* cell : {cells.current, cells.shadow, cells.defaults})
        std::memcpy(cell, &sp.first, sizeof sp.first);
      sOneOfNValue v{sp.n, 0, 0, reinterpret_cast<int32_t*>(cells.current),
                     reinterpret_cast<const int32_t*>(cells.defaults), e.data(), nullptr, nullptr,
                     reinterpret_cast<int32_t*>(cells.shadow)};
      c.kind = kControlOneOfN;
      c.value = &st.values.emplace_back(v);
      break;
    }
    case kD:
    case kF:
    case kI:
    case kU: {
      const size_t bytes = sp.kind == kD ? 8 : 4;
      Cells cells = Allocate(block, bytes);
      void* limits;
      int32_t subtype;
      if (sp.kind == kD) {
        limits = &st.limitsD.emplace_back(sLimitsDouble{-DBL_MAX, DBL_MAX, 0, 0, 0});
        subtype = kSubtypeDouble;
      } else if (sp.kind == kF) {
        limits = &st.limitsF.emplace_back(sLimitsFloat{-FLT_MAX, FLT_MAX, 0, 0, 0});
        subtype = kSubtypeFloat;
      } else if (sp.kind == kI) {
        limits = &st.limitsI.emplace_back(sLimitsInt{INT_MIN + 1, INT_MAX, 1, 1});
        subtype = kSubtypeInt;
      } else {
        limits = &st.limitsU.emplace_back(sLimitsUInt{0, UINT32_MAX, 1, 1});
        subtype = kSubtypeUInt;
      }
      sContinuousValue v{subtype, 0, 6, 0, nullptr, limits, nullptr, cells.current,
                         cells.defaults, cells.shadow, nullptr, nullptr};
      c.kind = kControlContinuous;
      c.value = &st.values.emplace_back(v);
      break;
    }
    case kM:
      c.kind = kControlMomentary;
      c.flags = kCtlSkip;
      break;
    case kT: {
      const size_t len = static_cast<size_t>(sp.n > 1 ? sp.n : 16);
      Cells cells = Allocate(block, len);
      sTextValue v{static_cast<int32_t>(len), 1, reinterpret_cast<char*>(cells.current),
                   reinterpret_cast<const char*>(cells.defaults),
                   reinterpret_cast<char*>(cells.shadow)};
      c.kind = kControlText;
      c.value = &st.values.emplace_back(v);
      break;
    }
  }
  return &st.controls.emplace_back(c);
}

// `owned` (null-terminated, may be null): controls of the group's owner that join the stand-ins.
template <size_t N>
const sGroupTag* MakeGroup(int32_t group, const StandIn (&standIns)[N], Block* block,
                           sControl* const* owned = nullptr, GroupInitFn afterInit = nullptr,
                           GroupReapplyFn reapply = nullptr, GroupResetFn reset = nullptr) {
  Storage& st = ControlGroupsS();
  auto& list = st.lists.emplace_back();
  for (const StandIn& sp : standIns) list.push_back(MakeControl(group, sp, block));
  for (; owned && *owned; ++owned) list.push_back(*owned);
  list.push_back(nullptr);
  auto& d = st.descriptors.emplace_back();
  d.push_back(GroupList(list.data()));
  if (afterInit) d.push_back(GroupAfterInit(afterInit));
  if (reapply) d.push_back(GroupReapply(reapply));
  if (reset) d.push_back(GroupReset(reset));
  d.push_back(GroupEnd());
  return d.data();
}

// A group whose owner declares every control (null-terminated list).
const sGroupTag* MakeOwnedGroup(sControl* const* owned, GroupInitFn afterInit) {
  Storage& st = ControlGroupsS();
  auto& list = st.lists.emplace_back();
  for (; owned && *owned; ++owned) list.push_back(*owned);
  list.push_back(nullptr);
  auto& d = st.descriptors.emplace_back();
  d.push_back(GroupList(list.data()));
  if (afterInit) d.push_back(GroupAfterInit(afterInit));
  d.push_back(GroupEnd());
  return d.data();
}

const sGroupTag* MakeEmptyGroup(GroupInitFn afterInit = nullptr) {
  Storage& st = ControlGroupsS();
  auto& list = st.lists.emplace_back(1, nullptr);
  auto& d = st.descriptors.emplace_back();
  d.push_back(GroupList(list.data()));
  if (afterInit) d.push_back(GroupAfterInit(afterInit));
  d.push_back(GroupEnd());
  return d.data();
}

Block* NewBlock(int32_t group, size_t size) {
  ControlGroupsS().blocks[group] = std::make_unique<Block>(size);
  return ControlGroupsS().blocks[group].get();
}

// The help languages of (18, 19), by the help files' language suffixes.
const char* const kHelpLanguageNames[] = {"English", "French",  "German", "Japanese", "Spanish", "Italian",
                                          "Korean",  "Chinese (Traditional)", "Chinese (Simplified)",
                                          "Russian"};
// clang-format off
const StandIn kProbe[] = {{4, kI, 0, nullptr}};
const StandIn kPreferences[] = {{12, kI, 0, nullptr}, {13, kI, 0, nullptr}, {14, kI, 0, nullptr},
    {15, kI, 0, nullptr}, {16, kI, 0, nullptr}, {17, kI, 0, nullptr},
    {26, kO, 2, "windows display ctrl"}, {27, kO, 2, nullptr},
    {18, kO, 2, nullptr}, {30, kO, 4, nullptr},  // 18, 30: the zoom window and grid
    // The waveform window's drags: 5 the dragged object, 11 its packed position, 29 the end of
    // the drag; 6 and 7 the hit radius and flags of its hit test.
    {5, kI, 0, nullptr}, {6, kI, 0, nullptr}, {7, kI, 0, nullptr}, {11, kI, 0, nullptr},
    {29, kM, 0, nullptr},
    // The interface preferences that act at once (settings/interface_preferences.h): the dialog
    // look, mode, parent access, optimisation and time-out, the measurement toolbar, the two
    // interface buttons, "Stop Before Min", the autoscale channels and the full-screen choice.
    {0, kO, 3, nullptr}, {1, kO, 3, nullptr}, {2, kO, 2, nullptr}, {3, kO, 2, nullptr},
    {4, kO, 3, nullptr}, {22, kO, 2, nullptr}, {23, kM, 0, "Full Screen Interface"},
    {24, kM, 0, "Graphical Interface"}, {35, kO, 2, "Stop Before Min"}, {36, kO, 2, nullptr},
    {37, kO, 2, nullptr},
    // 34: the web server is enabled (the Web Control dialog's check box). It takes the block's
    // first unused cell, so every earlier cell keeps its place in stored setups, and a setup
    // stored before it reads back as off.
    {34, kO, 2, nullptr},
    // The connectivity preferences (settings/preference_records.h) take the block's last three
    // cells: 19 the help language, 25 the voice program's signal, 31 the monitor of launched
    // programs; a setup stored before them reads back as 0, each one's default.
    {19, kO, 10, nullptr, 0, kHelpLanguageNames}, {25, kO, 2, nullptr}, {31, kO, 2, "External Monitor Enable"},
    // Kept outside the block, so that no setup stores or recalls them: 28 the count of connected
    // web-control users; 32 starts the jitter application, 33 the display properties.
    {28, kI, 0, nullptr}, {32, kM, 0, nullptr}, {33, kM, 0, nullptr}};
// The cells of the stored block of group 18 (its setup section's size).
constexpr size_t kPreferencesBlockSize = 108;
const StandIn kStandAlone[] = {{0, kO, 2, nullptr}, {1, kO, 2, nullptr}, {2, kO, 2, nullptr},
    {3, kO, 2, nullptr}};
// The mask test (settings/mask_group.h): 0 on/off, 1 source, 2 and 3 X1 and delta X, 4 and 5
// the 0 and 1 levels, 23 run until, 24-27 the run limits, 48 stop on failure, 49 the failure
// stop, 50 and 51 the margins and their percentage, 54 the start-up restore, 55 delete, 68 start,
// 69 stop, 71 minutes, 72 invert, 76 impedance, 79 the trigger channel, 81 folding;
// 92: the navigation target, -1 none (the navigation is off), 0 "Mask Failures", 1 "Serial
// Search".
const StandIn kMaskTest[] = {{0, kO, 2, nullptr}, {1, kO, 55, nullptr}, {2, kD, 0, nullptr},
    {3, kD, 0, nullptr}, {4, kF, 0, nullptr}, {5, kF, 0, nullptr}, {23, kO, 33, nullptr},
    {24, kI, 0, nullptr}, {25, kI, 0, nullptr}, {26, kI, 0, nullptr}, {27, kI, 0, nullptr},
    {48, kO, 2, nullptr}, {49, kM, 0, nullptr}, {50, kO, 2, nullptr}, {51, kF, 0, nullptr},
    {54, kM, 0, nullptr}, {55, kM, 0, nullptr}, {68, kM, 0, nullptr}, {69, kM, 0, nullptr},
    {71, kF, 0, nullptr}, {72, kO, 2, nullptr}, {76, kO, 5, nullptr}, {79, kO, 4, nullptr},
    {81, kO, 2, nullptr}, {92, kO, 3, nullptr, -1},
    // The scaling and alignment (after the cells above, which keep their places in stored
    // setups): 6 scale to screen, 16 the automask source, 17 its units, 18 and 19 its relative
    // tolerances, 20 and 21 its absolute ones, 22 create the automask, 45 restore the scaling,
    // 52 use the file's setup when aligning, 66 the auto-fit kind, 67 bind the 1 and 0 levels,
    // 70 X2, 73 the align search time, 74 and 75 the low and high amplitude, 77 align.
    {6, kM, 0, nullptr}, {16, kO, 55, nullptr}, {17, kO, 2, nullptr}, {18, kF, 0, nullptr},
    {19, kF, 0, nullptr}, {20, kD, 0, nullptr}, {21, kF, 0, nullptr}, {22, kM, 0, nullptr},
    {45, kM, 0, nullptr}, {52, kO, 2, nullptr}, {66, kO, 17, nullptr}, {67, kO, 2, nullptr},
    {70, kD, 0, nullptr}, {73, kF, 0, nullptr}, {74, kF, 0, nullptr}, {75, kF, 0, nullptr},
    {77, kM, 0, nullptr},
    // The polygon editor (after the cells above): 8 the polygon, 9 delete it, 10 the point, 11
    // and 12 the cursor, 13 insert, 14 delete and 15 set the point, 46 the knob steps, 57 begin,
    // 58 and 59 the shift, 60 cancel and 61 end it; the failure navigation: 85 the failure index,
    // 86 start, 88 next, 89 previous, 90 first and 91 last.
    {8, kI, 0, nullptr}, {9, kM, 0, nullptr}, {10, kI, 0, nullptr}, {11, kF, 0, nullptr},
    {12, kF, 0, nullptr}, {13, kM, 0, nullptr}, {14, kM, 0, nullptr}, {15, kM, 0, nullptr},
    {46, kM, 0, nullptr}, {57, kM, 0, nullptr}, {58, kF, 0, nullptr}, {59, kF, 0, nullptr},
    {60, kM, 0, nullptr}, {61, kM, 0, nullptr}, {85, kI, 0, nullptr}, {86, kM, 0, nullptr},
    {88, kM, 0, nullptr}, {89, kM, 0, nullptr}, {90, kM, 0, nullptr}, {91, kM, 0, nullptr},
    // The PCI Express bits the real-time eye shows (after the cells above): 0 both, 1 the
    // de-emphasis bits, 2 the transition bits.
    {82, kO, 3, nullptr}};
// (27, 35, 42, 45 and 84 are the measurement setup's own controls.)
// (The serial data settings are settings/serial_settings.*.)
const StandIn kMeasureSetup[] = {{0, kM, 0, nullptr}};
const StandIn kBoardService[] = {{13, kO, 2, nullptr}, {27, kO, 2, nullptr}, {111, kO, 4, nullptr},
    {157, kF, 0, "TemperatureSenseValue"}, {163, kF, 0, "TestADCValue"}};
const StandIn kMemCtlDebug[] = {{7, kO, 2, nullptr}, {90, kO, 2, nullptr}, {91, kO, 2, nullptr},
    {97, kO, 2, nullptr}};
// clang-format on

const sGroupTag kNoControls[] = {GroupEnd()};

// The allowed-entry sets filled in at start (the owners' validate callbacks, when they come,
// refill the sets that start empty). Only sets that start with members are attached to the
// stand-ins, so that a stand-in never refuses every value.
sSignalSet g_configSwitches(2, 2);
sSignalSet g_acqSampleRateMode(3, 3), g_acqDepthMode(3, 3), g_acqDecimation(3, 3),
    g_acqFilterRange(3, 3), g_acqMuxing(5, 5);
sSignalSet g_delayedSweep(2, 2);
sSignalSet g_digitalAutoSize35(2, 2), g_digitalAutoSize37(2, 2);
sSignalSet g_prefWindows(2, 0), g_pref27(2, 0);

struct Fill {
  int32_t group, id;
  sSignalSet* allowed;
  int32_t defaultValue;  // -2: keep
};

sControl* ControlGroupsFind(int32_t group, int32_t id) {
  for (auto& list : ControlGroupsS().lists)
    for (sControl* c : list)
      if (c && c->group == group && c->id == id) return c;
  return nullptr;
}

void ApplyFills() {
  static sSignalSet measure42 = [] {
    sSignalSet s(5, 0);
    s.Add(3);
    return s;
  }();
  const Fill fills[] = {
      {1, 0, &g_configSwitches, -2},  {1, 1, &g_configSwitches, -2},
      {1, 2, &g_configSwitches, -2},  {1, 4, &g_configSwitches, -2},
      {1, 5, &g_configSwitches, -2},  {2, 1, &g_acqSampleRateMode, -2},
      {2, 3, &g_acqDepthMode, -2},    {2, 6, &g_acqDecimation, -2},
      {2, 19, &g_acqFilterRange, -2}, {2, 16, &g_acqMuxing, 0},
      {4, 2, &g_delayedSweep, -2},    {13, 35, &g_digitalAutoSize35, 1},
      {13, 37, &g_digitalAutoSize37, 1}, {18, 26, &g_prefWindows, -2},
      {18, 27, &g_pref27, -2},        {35, 42, &measure42, 3},
  };
  // (40, 111) chooses among the installed channels: the channel sets attach it.
  for (const Fill& f : fills) {
    sControl* c = ControlGroupsFind(f.group, f.id);
    if (!c || c->kind != kControlOneOfN) continue;
    sOneOfNValue& v = c->value->oneofn;
    v.allowed = f.allowed;
    if (f.defaultValue != -2) {
      *const_cast<int32_t*>(v.defaultValue) = f.defaultValue;
      *v.current = f.defaultValue;
      *v.shadow = f.defaultValue;
    }
  }
}

struct Table {
  const sGroupTag* d[kControlGroupCount] = {};
};

sSettingsBlock View(Block* b);

// The run controls' group, handed in by the application.
const sGroupTag* g_runActions = nullptr;
// The trigger register debug screen's items of group 40, handed in by the application.
sControl* const* g_serviceTriggerItems = nullptr;
// The board family's items of group 40 and the group's handlers, handed in by the application.
sControl* const* g_serviceFamilyItems = nullptr;
GroupReapplyFn g_serviceReapply = nullptr;
GroupResetFn g_serviceReset = nullptr;

// Group 40: its stand-ins, then the owned controls (the display strategies', the peek/poke
// tool's, the general debug controls, the trigger debug screen's and the board family's), with
// the handed-in handlers. Its descriptor is made once, at a fixed place; whatever is handed in
// later, even after the tables are built, is written into it, so the next build of the group
// in the control database sees it.
struct ServiceGroup {
  std::vector<sControl*> standIns, list;
  // List, reapply, reset and end.
  std::array<sGroupTag, 4> tags{};
  bool made = false;
};

ServiceGroup& ServiceGroupS() {
  static ServiceGroup g;
  return g;
}

void RefreshServiceGroup() {
  ServiceGroup& g = ServiceGroupS();
  if (!g.made) return;
  g.list = g.standIns;
  for (sControl* const* owned : {DisplayDebugControls(), PeekPokeControls(), ServiceDebugControls(),
                                 g_serviceTriggerItems, g_serviceFamilyItems})
    for (sControl* const* c = owned; c && *c; ++c) g.list.push_back(*c);
  g.list.push_back(nullptr);
  size_t n = 0;
  g.tags[n++] = GroupList(g.list.data());
  if (g_serviceReapply) g.tags[n++] = GroupReapply(g_serviceReapply);
  if (g_serviceReset) g.tags[n++] = GroupReset(g_serviceReset);
  g.tags[n] = GroupEnd();
}

const sGroupTag* MakeServiceGroup() {
  ServiceGroup& g = ServiceGroupS();
  for (const StandIn& sp : kBoardService) g.standIns.push_back(MakeControl(40, sp, nullptr));
  // Found by ControlGroupsFind like every other group's controls.
  ControlGroupsS().lists.emplace_back(g.standIns);
  g.made = true;
  RefreshServiceGroup();
  return g.tags.data();
}

const Table& Descriptors() {
  static const Table t = [] {
    Table t;
    t.d[1] = DisplaySwitchesGroupDescriptor();
    t.d[2] = AcquisitionGroupDescriptor();
    // The trigger group's owner hands its controls in over this block (SetGroupDescriptor).
    NewBlock(3, 528);
    t.d[3] = MakeEmptyGroup();
    NewBlock(4, 92);
    t.d[4] = TimebaseGroupDescriptor();
    for (int32_t n = 0; n < 4; ++n)
      t.d[ProbeGroup(n)] = MakeGroup(ProbeGroup(n), kProbe, nullptr, ProbeStartupControls(n));
    for (int32_t n = 0; n < 4; ++n) t.d[ChannelGroup(n)] = ChannelGroupDescriptor(n);
    t.d[13] = DigitalGroupDescriptor();
    for (int32_t n = 0; n < 4; ++n) t.d[PodGroup(n)] = PodGroupDescriptor(n);
    // The stand-ins up to 31 fill the stored block exactly; those after it get cells of their own.
    t.d[18] = MakeGroup(18, kPreferences, NewBlock(18, kPreferencesBlockSize), nullptr,
                        PreferenceRecordsAfterInit, PreferenceRecordsReapply,
                        PreferenceRecordsReset);
    for (const StandIn& sp : kPreferences) {
      sControl* c = ControlGroupsFind(18, sp.id);
      c->flags |= PreferenceRecordFlags(sp.id);
      if (ControlNotifyFn handler = PreferenceHandler(sp.id)) c->notify = handler;
      if (ControlNotifyFn owner = PreferenceRecordNotify(sp.id)) c->notify = owner;
      if (ControlValidateFn validate = PreferenceRecordValidator(sp.id); validate && IsOneOfN(c)) {
        c->value->oneofn.validate = validate;
        c->flags |= kCtlPreValidate;
      }
    }
    t.d[19] = MakeGroup(19, kStandAlone, NewBlock(19, 16));
    {
      Block* markers = NewBlock(20, 76);
      PlaceMarkerModeCells(markers->current.data(), markers->shadow.data(),
                           markers->defaults.data(), markers->current.size());
      t.d[20] = MakeOwnedGroup(MarkerGroupControls(), MarkerGroupAfterInit);
    }
    t.d[21] = HistogramGroupDescriptor(View(NewBlock(21, 128)));
    t.d[22] = LimitTestGroupDescriptor(View(NewBlock(22, kLimitTestBlockSize)));
    t.d[23] = MakeGroup(23, kMaskTest, NewBlock(23, 1744), nullptr, MaskGroupAfterInit,
                        MaskGroupReapply, MaskGroupReset);
    for (const StandIn& sp : kMaskTest)
      if (ControlNotifyFn handler = MaskControlHandler(sp.id))
        ControlGroupsFind(23, sp.id)->notify = handler;
    SetMaskGroupLimits(ControlGroupsFind);
    t.d[24] = DisplaySettingsGroupDescriptor(View(NewBlock(24, kDisplayBlockSize)));
    {
      Block* files = NewBlock(25, 280);
      files->used = sizeof(sMemoryGroupRecord);
      t.d[25] = MemoryGroupDescriptor({files->current.data(), files->shadow.data(),
                                       files->defaults.data(),
                                       static_cast<uint16_t>(files->current.size())});
    }
    ControlGroupsS().functionBlock = std::make_unique<Block>(1212);
    // The function groups' controls (with the FFT controls 19, 20 and 29) keep their cells in
    // the function settings section.
    for (int32_t n = 0; n < 8; ++n) t.d[FunctionGroup(n)] = FunctionGroupDescriptor(n);
    NewBlock(34, 4344);
    t.d[34] = MakeEmptyGroup();
    ControlGroupsS().measureSlots = std::make_unique<Block>(kMeasureSlotsSectionSize);
    {
      Block* slots = ControlGroupsS().measureSlots.get();
      BindMeasureSlotsSection({slots->current.data(), slots->shadow.data(),
                               slots->defaults.data(), static_cast<uint16_t>(slots->current.size())});
    }
    {
      // The measurement setup's own record leads the block; the other controls follow it. The
      // serial data settings keep their cells in the second block.
      Block* measure = NewBlock(35, kMeasureSetupBlockSize);
      measure->used = kMeasureSetupOwnBytes;
      sControl* const* serial =
          SerialDataControls(SerialSettingsCells(0), SerialSettingsCells(1), SerialSettingsCells(2));
      t.d[35] = MeasureSetupGroupDescriptor(
          MakeGroup(35, kMeasureSetup, measure, serial)[0].list,
          {measure->current.data(), measure->shadow.data(), measure->defaults.data(),
           static_cast<uint16_t>(kMeasureSetupBlockSize)});
      ControlGroupsFind(35, kClearAllMeasurementsId)->notify = ClearAllMeasurementsPressed;
    }
    // No controls: building it installs every subsystem's text records.
    t.d[36] = MakeEmptyGroup(InstallAllTextRecords);
    {
      // The setup keys and the selected slot join the utilities group's other controls.
      Block* utilities = NewBlock(37, kUtilityBlockSize);
      utilities->used = kUtilityBlockSize;
      t.d[37] = SetupKeysGroupDescriptor(
          UtilityControls({utilities->current.data(), utilities->shadow.data(),
                           utilities->defaults.data(), static_cast<uint16_t>(kUtilityBlockSize)}),
          UtilityGroupHandlers());
    }
    {
      Block* cal = NewBlock(38, 44);
      cal->used = sizeof(sCalGroupRecord);
      t.d[38] = CalGroupDescriptor({cal->current.data(), cal->shadow.data(), cal->defaults.data(),
                                    static_cast<uint16_t>(cal->current.size())});
    }
    {
      Block* selfTest = NewBlock(39, sizeof(sSelfTestGroupRecord));
      selfTest->used = sizeof(sSelfTestGroupRecord);
      t.d[39] = SelfTestGroupDescriptor(View(selfTest));
    }
    t.d[40] = MakeServiceGroup();
    t.d[41] = MakeGroup(41, kMemCtlDebug, nullptr);
    t.d[42] = kNoControls;
    ApplyFills();
    return t;
  }();
  return t;
}

sSettingsBlock View(Block* b) {
  if (!b) return {nullptr, nullptr, nullptr, 0};
  return {b->current.data(), b->shadow.data(), b->defaults.data(),
          static_cast<uint16_t>(b->current.size())};
}

}  // namespace

sSettingsBlock HorizontalBlockBytes() {
  Descriptors();
  return View(ControlGroupsS().blocks[kGroupTimebase].get());
}

void SetRunActionsGroupDescriptor(const sGroupTag* descriptor) { g_runActions = descriptor; }
void SetServiceGroupTriggerItems(sControl* const* items) {
  g_serviceTriggerItems = items;
  RefreshServiceGroup();
}
void SetServiceGroupFamilyItems(sControl* const* items) {
  g_serviceFamilyItems = items;
  RefreshServiceGroup();
}
void SetServiceGroupHandlers(GroupReapplyFn reapply, GroupResetFn reset) {
  g_serviceReapply = reapply;
  g_serviceReset = reset;
  RefreshServiceGroup();
}

const sGroupTag* StaticGroupDescriptor(int32_t group) {
  if (group < 0 || group >= kControlGroupCount) return nullptr;
  if (group == kGroupRunActions) return g_runActions ? g_runActions : kNoControls;
  return Descriptors().d[group];
}

sSettingsBlock GetGroupSettingsBlock(int32_t group) {
  Descriptors();
  if (group >= kGroupFirstFunction && group < kGroupFirstFunction + 8)
    return View(ControlGroupsS().functionBlock.get());
  if (group < 0 || group >= kControlGroupCount) return View(nullptr);
  // The acquisition record is the block itself; the horizontal record is written field by field
  // from the controls (its doubles are not 8-byte aligned in the record).
  if (group == kGroupDisplayConfig)
    return {reinterpret_cast<uint8_t*>(DisplaySwitchWords(0)),
            reinterpret_cast<uint8_t*>(DisplaySwitchWords(1)),
            reinterpret_cast<uint8_t*>(DisplaySwitchWords(2)), 24};
  if (group >= kGroupFirstChannel && group < kGroupFirstChannel + kChannelCount) {
    const int32_t n = group - kGroupFirstChannel;
    return {reinterpret_cast<uint8_t*>(&ChannelCurrentRecord(n)),
            reinterpret_cast<uint8_t*>(&ChannelShadowRecord(n)),
            reinterpret_cast<uint8_t*>(&ChannelDefaultsRecord()),
            static_cast<uint16_t>(sizeof(sChannelSettings))};
  }
  if (group >= PodGroup(0) && group < PodGroup(kPodCount))
    return PodSettingsBlock(group - PodGroup(0));
  if (group == kGroupDigital)
    return {reinterpret_cast<uint8_t*>(&g_DigitalRecord), reinterpret_cast<uint8_t*>(&g_DigitalShadow),
            reinterpret_cast<uint8_t*>(&g_DigitalDefaults), static_cast<uint16_t>(sizeof(sDigitalRecord))};
  if (group == kGroupAcquisition)
    return {reinterpret_cast<uint8_t*>(&g_AcqRecord), reinterpret_cast<uint8_t*>(&g_AcqShadow),
            reinterpret_cast<uint8_t*>(&g_AcqDefaults), static_cast<uint16_t>(sizeof(sAcqSettingsRecord))};
  if (group == kGroupTimebase) {
    Block* b = ControlGroupsS().blocks[group].get();
    StoreHorizontalBlock(b->current.data(), b->shadow.data(), b->defaults.data());
  }
  return View(ControlGroupsS().blocks[group].get());
}

sSettingsBlock GetMeasureSetupSlotsBlock() {
  Descriptors();
  return View(ControlGroupsS().measureSlots.get());
}
