/*
 * Answers questions about an input's probe by going from the input number to the manager's probe
 * object and from there to its groups or adapters, paired with the controls of the input's probe
 * group. A missing manager, probe, control or adapter gives null, false or a negative value, and
 * the clearing calls share one template that walks the slots.
 */
#include "probes/probe_lookups.h"

#include "probes/probe.h"
#include "probes/probe_ctrl_grp.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {

// Attenuator adapters carry the type ids 1 to 5.
constexpr int32_t kFirstAttenuatorType = 1, kLastAttenuatorType = 5;

bool IsAttenuator(int32_t type) {
  return type >= kFirstAttenuatorType && type <= kLastAttenuatorType;
}

// Puts back every slot of input n whose selected adapter's type `matches`.
template <typename Match>
void ClearSlots(int32_t n, Match matches) {
  for (int32_t slot = 0; slot < kProbeAdapterSlots; ++slot) {
    // The predicate also sees -2 for a slot without a control and -1 for one without an adapter,
    // so it must turn negative ids away.
    if (!matches(ProbeAdapterSlotType(n, slot))) continue;
    if (sControl* c = FindControl(ProbeGroup(n), kProbeAdapterSlotBase + slot))
      SetControlToDefault(c);
  }
}

}  // namespace

cProbe* ProbeOfInput(int32_t n) {
  return g_ProbeManager && n >= 0 && n < kProbeInputs ? g_ProbeManager->GetProbe(n) : nullptr;
}

bool IsProbeConnected(int32_t n) {
  const cProbe* p = ProbeOfInput(n);
  return p && p->GetType() != kProbeNone;
}

bool IsUserDefinedProbe(int32_t n) {
  const cProbe* p = ProbeOfInput(n);
  return p && p->GetType() == kProbeUser;
}

sControl* GetProbeCtrlGrpControl(int32_t kind, int32_t n) {
  const cProbe* p = ProbeOfInput(n);
  if (!p) return nullptr;
  // The first match wins: on input 1, a match at index 2 gives control (6, 37).
  int32_t g = 0;
  while (g < p->GetCtrlGrpCount() && p->GetCtrlGrp(g)->GetKind() != kind) ++g;
  return FindControl(ProbeGroup(n), kProbeOwnGroupControlBase + g);
}

int32_t FindProbeCtrlGrpEntry(const cProbe* probe, const sControl* control, int32_t code) {
  if (!probe || !control) return -1;
  cProbeCtrlGrp* g = probe->GetCtrlGrp(control->id - kProbeOwnGroupControlBase);
  if (!g) return -1;
  for (int32_t i = 0; i < g->GetCount(); ++i)
    if (g->GetSettingCode(i) == code) return i;
  return -1;
}

int32_t ProbeAdapterSlotType(int32_t n, int32_t slot) {
  const int32_t id = kProbeAdapterSlotBase + slot;
  if (!FindControl(ProbeGroup(n), id)) return kNoAdapterSlot;
  const cProbe* p = ProbeOfInput(n);
  const cProbeAdapter* a = p ? p->GetAdapter(GetControlRounded(ProbeGroup(n), id)) : nullptr;
  return a ? a->GetKind() : -1;
}

void ClearProbeAttenAdapters(int32_t n) { ClearSlots(n, IsAttenuator); }

void ClearProbeAcCoupler(int32_t n) {
  ClearSlots(n, [](int32_t type) { return type == kAccessoryAcCoupler; });
}

void ClearProbeExtensions(int32_t n) {
  // The sign test comes first because the cast would turn -1 or -2 into a huge unsigned id.
  ClearSlots(n, [](int32_t type) { return type >= 0 && IsExtensionAdapterType(static_cast<uint32_t>(type)); });
}
