/*
 * Holds the words of six configuration switches in one table, publishes them as controls of a
 * group and carries out what two of them set off. The notifies read the switch's current word, so
 * the new value has to be in the table before they run. A roll mode change pauses acquisition,
 * marks the horizontal controls for refresh, then adds or removes the run loop's hook and tells
 * the trigger and marker neighbours. The roll flags are atomics because the acquisition thread
 * shares them.
 */
#include "settings/display_switches.h"

#include "acquisition/acq_cycles.h"
#include "acquisition/acq_loop.h"
#include "core/contract.h"
#include "core/run_state.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "signals/buffer_mgr.h"

namespace {

std::atomic<int32_t> g_rollStart{0}, g_rollRecord{0};

// The timebase's scale, position and main horizontal apply (group 4).
constexpr int32_t kTimebaseScaleId = 9, kTimebasePositionId = 10, kTimebaseMainApplyId = 13;
// Handle of the registered cycle hook. Null means none is registered, which keeps a repeated
// switch-on from adding a second one.
void* g_rollHook = nullptr;

cContract<cDisplaySwitchNeighbours> g_displaySwitchesNeighbours;

// Words by control id: current, shadow (only "Cfg Color Grade" keeps one), defaults.
alignas(8) int32_t g_words[3][6] = {};

// Controls and entries store the address of these pointers rather than the text, so each name has
// to be an object that lives as long as the controls.
const char* const nSingle = "Cfg Single Trig";
const char* const nMask = "Cfg Mask Test";
const char* const nAny = "Cfg Any Functions";
const char* const nColor = "Cfg Color Grade";
const char* const nHist = "Cfg Hist Mode";
const char* const nRoll = "Cfg RollMode";
const char* const eDisplaySwitchesOff = "off";
const char* const eDisplaySwitchesOn = "on";
const char* const eDisplaySwitchesNormal = "Normal";
const char* const eColor = "Color Grade";
const char* const eVast = "Vastview";

sOneOfNEntry g_onOff[] = {{0, 0, 0, &eDisplaySwitchesOff, nullptr},
                          {1, 0, 0, &eDisplaySwitchesOn, nullptr}};
sOneOfNEntry g_colorEntries[] = {{0, 0, 0, &eDisplaySwitchesNormal, nullptr},
                                 {1, 0, 0, &eColor, nullptr},
                                 {2, 0, 0, &eVast, nullptr}};
// One set serves all five on/off switches, so changing it would change what each of them allows.
sSignalSet g_allowed(2, 2);

// Builds an on/off value over column id of the word table. For id 4 the current word is
// g_words[0][4] and the default g_words[2][4]; the shadow pointer stays null.
sOneOfNValue Switch(int32_t id) {
  return sOneOfNValue{2, 0, 0, &g_words[0][id], &g_words[2][id], g_onOff, &g_allowed, nullptr,
                      nullptr};
}

sControlValue g_v0 = Switch(0), g_v1 = Switch(1), g_v2 = Switch(2), g_v4 = Switch(4),
              g_v5 = Switch(5);
// The three-way switch has no allowed set, and its last pointer gives it the shadow word
// g_words[1][3].
sControlValue g_v3 = sOneOfNValue{3, 0, 0, &g_words[0][3], &g_words[2][3], g_colorEntries,
                                  nullptr, nullptr, &g_words[1][3]};

void DisplaySwitchesNotifyNothing(sControl*, uint32_t) {}

// clang-format off
sControl g_c0{kControlOneOfN, 0, 1, 0, &nSingle, &g_v0, DisplaySwitchesNotifyNothing, nullptr, 0, nullptr};
sControl g_c1{kControlOneOfN, 0, 1, 1, &nMask, &g_v1, DisplaySwitchesNotifyNothing, nullptr, 0, nullptr};
sControl g_c2{kControlOneOfN, 0, 1, 2, &nAny, &g_v2, AnyFunctionsChanged, nullptr, 0, nullptr};
sControl g_c3{kControlOneOfN, 0, 1, 3, &nColor, &g_v3, DisplaySwitchesNotifyNothing, nullptr, 0, nullptr};
sControl g_c4{kControlOneOfN, 0, 1, 4, &nHist, &g_v4, DisplaySwitchesNotifyNothing, nullptr, 0, nullptr};
sControl g_c5{kControlOneOfN, 0, 1, 5, &nRoll, &g_v5, RollModeChanged, nullptr, 0, nullptr};
// clang-format on

sControl* const g_displaySwitchesList[] = {&g_c0, &g_c1, &g_c3, &g_c4, &g_c2, &g_c5, nullptr};
void DisplaySwitchesAfterInit(int32_t) {}
const sGroupTag g_displaySwitchesDescriptor[] = {
    GroupList(g_displaySwitchesList), GroupAfterInit(DisplaySwitchesAfterInit), GroupEnd()};

}  // namespace

const sGroupTag* DisplaySwitchesGroupDescriptor() { return g_displaySwitchesDescriptor; }

// Any index outside 0 to 2 gives the current words, so 3 returns the same row as 0. The pointer
// reaches the live table, and a write through it runs no notify.
int32_t* DisplaySwitchWords(int32_t which) {
  return g_words[which < 0 || which > 2 ? 0 : which];
}

cDisplaySwitchNeighbours& DisplaySwitchNeighbours() { return g_displaySwitchesNeighbours.Get(); }
void InstallDisplaySwitchNeighbours(std::unique_ptr<cDisplaySwitchNeighbours> impl) {
  g_displaySwitchesNeighbours.Install(std::move(impl));
}

// The main horizontal apply is marked only when roll mode is on or acquisition controls 1 and 3
// both read 1; otherwise a change of this switch leaves the timebase alone.
void AnyFunctionsChanged(sControl*, uint32_t) {
  const bool automatic = GetControlInt(kGroupAcquisition, 3) == 1 && GetControlInt(kGroupAcquisition, 1) == 1;
  if (g_words[0][kCfgRollMode] != 0 || automatic)
    MarkControlRefresh(FindControl(kGroupTimebase, kTimebaseMainApplyId));
}

// The acquisition window rolls or not as the horizontal apply configures it: a switch-over
// applies the window again at the next update pass, with the scale's and position's limits of
// the new mode.
static void RefreshHorizontalForRoll() {
  for (int32_t id : {kTimebaseScaleId, kTimebasePositionId, kTimebaseMainApplyId})
    MarkControlRefresh(FindControl(kGroupTimebase, id));
}

void RollModeChanged(sControl*, uint32_t) {
  cDisplaySwitchNeighbours& n = DisplaySwitchNeighbours();
  // The pause comes before the hook and flags change, so the loop is not left running through a
  // half-made switch-over.
  if (g_AcqRunning.load() || g_AnalyzerRunning.load()) PauseAcquisition();
  g_rollStart.store(0);
  RefreshHorizontalForRoll();
  if (g_words[0][kCfgRollMode] != 0) {
    if (!g_rollHook) g_rollHook = AddCycleHook(RollHook);
    // The start flag was cleared above and is raised again only when the run state is not 0, so
    // entering roll mode while stopped leaves it at 0.
    if (GetRunState() != 0) g_rollStart.store(1);
    n.ResetTriggerIndicators();
    n.EnterRollTrigger();
    n.SetMarkerRollFlag(1);
    SetControlIntById(kGroupTrigger, 119, 0);
  } else {
    if (g_rollHook) {
      // Clearing the handle after removal lets the next switch-on register the hook again.
      RemoveCycleHook(g_rollHook);
      g_rollHook = nullptr;
    }
    g_RollStopFlag.store(1);
    n.SetMarkerRollFlag(0);
    n.LeaveRollTrigger();
    n.RefreshTriggerPanel();
  }
}

int32_t GetRollStartFlag() { return g_rollStart.load(std::memory_order_relaxed); }
// The roll display flag is the one the buffer managers limit their display fetches by.
int32_t GetRollDisplayFlag() { return g_BufferMgrSettings.rollDisplay.load(std::memory_order_relaxed); }
void SetRollDisplayFlag(int32_t value) {
  g_BufferMgrSettings.rollDisplay.store(value, std::memory_order_relaxed);
}
int32_t GetRollRecordFlag() { return g_rollRecord.load(std::memory_order_relaxed); }
void SetRollRecordFlag(int32_t value) { g_rollRecord.store(value, std::memory_order_relaxed); }
void* GetRollHookHandle() { return g_rollHook; }
// Leaves the roll display flag and the registered hook as they are.
void ClearRollFlags() {
  g_rollStart.store(0);
  g_rollRecord.store(0);
}
