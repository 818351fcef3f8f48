// The probe configuration menu "Configure Probe System" that a Probe Setup page's button opens:
// the user-defined probe toggle, connecting one of the probe's adapters, the user head list and
// user scaling switches, auto zero and the calibration sheet. Every command works on the input of
// the page the open Probe Setup sheet shows; without the sheet they do nothing.
#include <string>

#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/probe_cal_dlg.h"
#include "gui/probe_setup_dlg.h"
#include "gui/view_commands.h"
#include "probes/probe.h"
#include "probes/probe_controls.h"
#include "probes/probe_lookups.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace view_probe_commands {

constexpr UINT kUserProbeCommand = 2330, kHeadListCommand = 2328, kUserScalingCommand = 2324;
constexpr UINT kAutoZeroCommand = 2392, kProbeCalCommand = 2326;
constexpr int32_t kNoInput = -1;
// Adapter kinds whose name says what they are ("Misc Adapter", the probe extensions).
constexpr int32_t kMiscAdapterKind = 7;

// The input of the page the open Probe Setup sheet shows, kNoInput without the sheet.
int32_t MenuInput() {
  if (!g_pDlgMgr || !g_pDlgMgr->IsDialogOpen(kProbeSetupDialogId)) return kNoInput;
  const auto* sheet = dynamic_cast<CProbeSetupDlg*>(g_pDlgMgr->GetDialog(kProbeSetupDialogId));
  return sheet ? sheet->GetChannelPageInput() : kNoInput;
}

cProbe* MenuProbe(int32_t input) {
  return input == kNoInput ? nullptr : ProbeOfInput(input);
}

// Adapter 1-5 of a "Connect Adapter" command, 0 for any other command.
int32_t AdapterOf(UINT id) {
  for (int32_t k = 0; k < kConnectAdapterCount; ++k)
    if (kConnectAdapterCommands[k] == id) return k + 1;
  return 0;
}

// The probe control `id` of the input is on.
bool IsOn(int32_t input, int32_t id) {
  return FindControl(ProbeGroup(input), id) && GetControlRounded(ProbeGroup(input), id) != 0;
}

void Flip(int32_t input, int32_t id) {
  if (FindControl(ProbeGroup(input), id)) UiSetControlById(ProbeGroup(input), id, IsOn(input, id) ? 0 : 1);
}

bool NamesItself(int32_t kind) {
  return kind == kMiscAdapterKind || (kind >= 0 && IsExtensionAdapterType(static_cast<uint32_t>(kind)));
}

// A connected adapter goes off its slot; another is connected in its own slot after the
// adapters of its kind that cannot stand beside it are taken off.
void ConnectAdapter(UINT id) {
  const int32_t input = MenuInput();
  cProbe* probe = MenuProbe(input);
  const int32_t adapter = AdapterOf(id);
  const cProbeAdapter* a = probe ? probe->GetAdapter(adapter) : nullptr;
  if (!a) return;
  int32_t slot = 0;
  if (FindAdapterSlot(input, static_cast<uint32_t>(adapter), &slot)) {
    if (FindControl(ProbeGroup(input), probe_ctl::kFirstAdapterSlot + slot))
      UiSetControlById(ProbeGroup(input), probe_ctl::kFirstAdapterSlot + slot, 0);
    return;
  }
  const auto kind = static_cast<uint32_t>(a->GetKind());
  if (IsAttenuatorAdapterType(kind)) ClearProbeAttenAdapters(input);
  if (IsAcCouplingAdapterType(kind)) ClearProbeAcCoupler(input);
  if (IsExtensionAdapterType(kind)) ClearProbeExtensions(input);
  const int32_t control = kPcFirstAdapter + adapter;
  if (FindControl(ProbeGroup(input), control)) UiSetControlById(ProbeGroup(input), control, adapter);
}

void UpdateConnectAdapter(UINT id, sCommandState* state) {
  const int32_t input = MenuInput();
  state->checked = MenuProbe(input) && FindAdapterSlot(input, static_cast<uint32_t>(AdapterOf(id)), nullptr);
}

void ToggleUserProbe(UINT) {
  const int32_t input = MenuInput();
  if (MenuProbe(input) && g_ProbeManager) g_ProbeManager->ToggleUserProbe(input);
}

void UpdateUserProbe(UINT, sCommandState* state) {
  const cProbe* probe = MenuProbe(MenuInput());
  state->checked = probe && probe->GetType() == kProbeUser;
}

void FlipHeadList(UINT) {
  if (const int32_t input = MenuInput(); input != kNoInput) Flip(input, probe_ctl::kHeadInUse);
}

void UpdateHeadList(UINT, sCommandState* state) {
  const int32_t input = MenuInput();
  state->checked = input != kNoInput && IsOn(input, probe_ctl::kHeadInUse);
}

void FlipUserScaling(UINT) {
  if (const int32_t input = MenuInput(); input != kNoInput) Flip(input, probe_ctl::kExtScaling);
}

void UpdateUserScaling(UINT, sCommandState* state) {
  const int32_t input = MenuInput();
  state->checked = input != kNoInput && IsOn(input, probe_ctl::kExtScaling);
}

void AutoZero(UINT) {
  const int32_t input = MenuInput();
  if (input == kNoInput) return;
  if (sControl* control = FindControl(ProbeGroup(input), probe_ctl::kAutoZero)) UiSetControl(control);
}

// The calibration sheet opens modal on the input's page.
void OpenProbeCal(UINT) {
  const int32_t input = MenuInput();
  if (input == kNoInput || !g_pDlgMgr) return;
  if (auto* sheet = dynamic_cast<CProbeCalDlg*>(g_pDlgMgr->GetDialog(kProbeCalDialogId)))
    sheet->SetStartInput(input);
  g_pDlgMgr->OpenDialog(kProbeCalDialogId, 0, cDlgMgr::kModal, -1, 2);
}

constexpr sViewCommand kCommands[] = {
    {kUserProbeCommand, kUserProbeCommand, ToggleUserProbe, UpdateUserProbe},
    {kConnectAdapterCommands[0], kConnectAdapterCommands[0], ConnectAdapter, UpdateConnectAdapter},
    {kConnectAdapterCommands[1], kConnectAdapterCommands[1], ConnectAdapter, UpdateConnectAdapter},
    {kConnectAdapterCommands[2], kConnectAdapterCommands[2], ConnectAdapter, UpdateConnectAdapter},
    {kConnectAdapterCommands[3], kConnectAdapterCommands[3], ConnectAdapter, UpdateConnectAdapter},
    {kConnectAdapterCommands[4], kConnectAdapterCommands[4], ConnectAdapter, UpdateConnectAdapter},
    {kHeadListCommand, kHeadListCommand, FlipHeadList, UpdateHeadList},
    {kUserScalingCommand, kUserScalingCommand, FlipUserScaling, UpdateUserScaling},
    {kAutoZeroCommand, kAutoZeroCommand, AutoZero, nullptr},
    {kProbeCalCommand, kProbeCalCommand, OpenProbeCal, nullptr},
};

}  // namespace view_probe_commands

std::span<const sViewCommand> ProbeCommands() { return view_probe_commands::kCommands; }

sProbeMenuFacts cFrameNeighbours::ProbeMenuFacts() {
  using namespace view_probe_commands;
  sProbeMenuFacts facts;
  const cProbe* probe = MenuProbe(MenuInput());
  if (!probe) return facts;
  facts.type = probe->GetType();
  facts.autoZero = probe->IsI2COffsetModel();
  facts.adapters = probe->GetAdapterCount();
  for (int32_t k = 1; k <= kConnectAdapterCount; ++k) {
    const cProbeAdapter* a = probe->GetAdapter(k);
    if (!a || !a->Desc().longName) continue;
    std::string text = std::string("Connect ") + a->Desc().longName;
    if (!NamesItself(a->GetKind())) text += " Adapter";
    facts.connectTexts[static_cast<size_t>(k - 1)] = text;
  }
  return facts;
}
