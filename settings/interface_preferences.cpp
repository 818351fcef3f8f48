/*
 * Maps the id of an interface preference to the handler that carries a change out, and holds those
 * handlers. PreferenceHandler searches a constant table; the handlers ignore the control they are
 * passed. Those that need a value read it again from the control database and hand it to the
 * installed neighbours object or to the knob ramp. The two interface-mode handlers and the toolbar
 * handler first pause a running acquisition or analysis.
 */
#include "settings/interface_preferences.h"

#include "core/contract.h"
#include "core/run_state.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace {

cContract<cPreferenceNeighbours> g_preferenceNeighbours;

// Reads by id at the time of the call, so a handler passes on the stored value and not one carried
// by the notification.
int32_t PreferenceValue(int32_t id) { return GetControlInt(kGroupPreferences, id); }

// The interface mode and the toolbar change only while acquisition and analysis are idle.
void PauseForInterfaceChange() {
  // Either flag is enough to pause. The handlers do not resume afterwards.
  if (g_AcqRunning || g_AnalyzerRunning) PauseAcquisition();
}

struct sPreferenceHandler {
  int32_t id;
  ControlNotifyFn handler;
};
// (18, 14) "Amplitude" and (18, 36) the autoscale channels have no handler: nothing follows them.
constexpr sPreferenceHandler kPreferenceHandlers[] = {
    {kPrefDialogBackground, OnDialogBackgroundChanged},
    {kPrefDialogMode, OnDialogModeChanged},
    {kPrefParentAccess, OnParentAccessChanged},
    {kPrefOptimizeSpace, OnOptimizeSpaceChanged},
    {kPrefDialogTimeout, OnDialogTimeoutChanged},
    {kPrefAccelStartTime, OnAccelStartTimeChanged},
    {kPrefAccelStopTime, OnAccelStopTimeChanged},
    {kPrefMeasToolbar, OnMeasToolbarPrefChanged},
    {kPrefFullScreenInterface, OnFullScreenInterfacePressed},
    {kPrefGraphicalInterface, OnGraphicalInterfacePressed},
    {kPrefStopBeforeMin, OnStopBeforeMinChanged},
};

}  // namespace

cPreferenceNeighbours& PreferenceNeighbours() { return g_preferenceNeighbours.Get(); }
void InstallPreferenceNeighbours(std::unique_ptr<cPreferenceNeighbours> impl) {
  g_preferenceNeighbours.Install(std::move(impl));
}

ControlNotifyFn PreferenceHandler(int32_t id) {
  // The first match wins, so an id should stand in the table once. An id without an entry, such as
  // 14, falls through to null.
  for (const sPreferenceHandler& h : kPreferenceHandlers)
    if (h.id == id) return h.handler;
  return nullptr;
}

void OnFullScreenInterfacePressed(sControl*, uint32_t) {
  PauseForInterfaceChange();
  PreferenceNeighbours().ShowFullScreenInterface();
}

// Writes the full-screen preference's cell directly. The kind is tested before the one-of-N member
// is read, and a missing control, value or cell leaves the preference alone.
void OnGraphicalInterfacePressed(sControl*, uint32_t) {
  PauseForInterfaceChange();
  PreferenceNeighbours().ShowGraphicalInterface();
  // The full-screen preference follows without its own handler running.
  if (sControl* c = FindControl(kGroupPreferences, kPrefFullScreenPreference);
      c && c->kind == kControlOneOfN && c->value && c->value->oneofn.current)
    *c->value->oneofn.current = 0;
}

void OnMeasToolbarPrefChanged(sControl*, uint32_t) {
  PauseForInterfaceChange();
  // Only the value 1 shows the toolbar; every other value hides it.
  PreferenceNeighbours().ShowMeasToolbar(PreferenceValue(kPrefMeasToolbar) == 1 ? 1 : 0);
}

void OnStopBeforeMinChanged(sControl*, uint32_t) {
  PreferenceNeighbours().SetMinimizeItem(PreferenceValue(kPrefStopBeforeMin));
}

void OnDialogBackgroundChanged(sControl*, uint32_t) {
  PreferenceNeighbours().ApplyDialogBackground(PreferenceValue(kPrefDialogBackground));
}

void OnDialogModeChanged(sControl*, uint32_t) {
  PreferenceNeighbours().SetDialogMode(PreferenceValue(kPrefDialogMode));
}

void OnParentAccessChanged(sControl*, uint32_t) {
  PreferenceNeighbours().SetParentAccess(PreferenceValue(kPrefParentAccess));
}

void OnOptimizeSpaceChanged(sControl*, uint32_t) {
  PreferenceNeighbours().SetOptimizeSpace(PreferenceValue(kPrefOptimizeSpace));
}

void OnDialogTimeoutChanged(sControl*, uint32_t) {
  PreferenceNeighbours().SetDialogTimeout(PreferenceValue(kPrefDialogTimeout));
}

void OnAccelStartTimeChanged(sControl*, uint32_t) {
  SetKnobRampStart(static_cast<float>(PreferenceValue(kPrefAccelStartTime)));
}

void OnAccelStopTimeChanged(sControl*, uint32_t) {
  SetKnobRampStop(static_cast<float>(PreferenceValue(kPrefAccelStopTime)));
}
