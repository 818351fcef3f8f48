/*
 * Keeps a probe's selectable settings as a group and switches between them, either through a
 * register on the probe bus or through the levels of the clock and data lines. The base class
 * holds the settings and answers name, gain and value queries, while the two derived classes
 * supply Select and ReadCurrent. A read-only group calls ReadCurrent for each gain or value query;
 * otherwise the index left in current_ is used.
 */
#include "probes/probe_ctrl_grp.h"

#include <cstdio>
#include <cstring>

#include "acquisition/scope_timer.h"
#include "probes/probe_bus.h"
#include "probes/probe_chip.h"
#include "probes/probe_globals.h"

namespace {

void CopyCut(char* out, size_t room, const char* text) {
  std::snprintf(out, room, "%s", text ? text : "");
}

}  // namespace

cProbeCtrlGrp::cProbeCtrlGrp(const sProbeCtrlGrpDesc& desc, int32_t input)
    : address_(desc.busAddress), kind_(desc.kind), flags_(desc.flags), input_(input) {
  // A null table or a count of zero or less gives an empty group, for which the queries return
  // their "none" results.
  const int32_t n = desc.settings && desc.settingCount > 0 ? desc.settingCount : 0;
  settings_.assign(desc.settings, desc.settings + n);
  for (const sProbeSettingDesc& s : settings_) {
    auto name = std::make_unique<char[]>(kSettingNameChars + 1);
    CopyCut(name.get(), kSettingNameChars + 1, s.name);
    names_.push_back(std::move(name));
  }
  CopyCut(name_, sizeof name_, desc.name);
}

const sProbeSettingDesc* cProbeCtrlGrp::GetSetting(int32_t i) const {
  return i >= 0 && i < GetCount() ? &settings_[i] : nullptr;
}
const char* cProbeCtrlGrp::GetSettingName(int32_t i) const {
  return i >= 0 && i < GetCount() ? names_[i].get() : "";
}
int32_t cProbeCtrlGrp::GetSettingCode(int32_t i) const {
  return i >= 0 && i < GetCount() ? settings_[i].code : -1;
}

int32_t cProbeCtrlGrp::CurrentIndex() {
  // ReadCurrent returns GetCount() when it finds no setting, so the range check below turns that
  // into -1.
  const int32_t i = IsReadOnly() ? ReadCurrent() : current_;
  return i >= 0 && i < GetCount() ? i : -1;
}

float cProbeCtrlGrp::GetSettingGain(int32_t i) {
  // An index outside the table asks for the current setting's gain, or -1 when that is unknown.
  if (i >= 0 && i < GetCount()) return settings_[i].gainFactor;
  const int32_t c = CurrentIndex();
  return c < 0 ? -1.0f : settings_[c].gainFactor;
}

float cProbeCtrlGrp::GetCurrentValue() {
  const int32_t c = CurrentIndex();
  return c < 0 ? -1.0f : settings_[c].value;
}

void cProbeCtrlGrp::Rename(const char* name) { CopyCut(name_, sizeof name_, name); }

int32_t cProbeI2CCtrlGrp::Select(int32_t index) {
  const sProbeSettingDesc* s = GetSetting(index);
  if (!s || !g_pProbeI2CBus) return 0;
  current_ = index;
  int32_t count = 1, ok = 0;
  const uint32_t byte = g_pProbeI2CBus->ReadValue(GetInput(), GetBusAddress(), &count, &ok);
  // Without the register's present bits the other settings it holds would be overwritten.
  if (!ok) return 0;
  // Only the masked bits change: register 0xA5 with mask 0x0F and bits 0x02 becomes 0xA2.
  g_pProbeI2CBus->WriteValue(GetInput(), GetBusAddress(), 1, (byte & ~s->mask) | s->bits);
  g_ScopeTimerTable.Delay(kSelectWait);
  return 1;
}

int32_t cProbeI2CCtrlGrp::ReadCurrent() {
  if (GetCount() == 0) return 0;
  if (!g_pProbeI2CBus) return GetCount();
  int32_t count = 1, ok = 0;
  const uint32_t byte = g_pProbeI2CBus->ReadValue(GetInput(), GetBusAddress(), &count, &ok);
  if (!ok) return GetCount();
  for (int32_t i = 0; i < GetCount(); ++i) {
    // Compares only the bits under each setting's own mask; the first match wins.
    if ((byte & settings_[i].mask) == settings_[i].bits) {
      current_ = i;
      return i;
    }
  }
  return GetCount();
}

int32_t cProbeSwitchCtrlGrp::Select(int32_t index) {
  const sProbeSettingDesc* s = GetSetting(index);
  cProbeInterfaceIF* chip = g_pProbeInterface;
  if (IsReadOnly() || !s || !chip) return 0;
  current_ = index;
  const int32_t n = GetInput();
  // Bit 0 is the clock line, bit 1 the data line. A line outside the mask keeps its present level:
  // mask 2, bits 2 and a high clock give v = 3.
  int32_t v = s->mask & s->bits;
  if (!(s->mask & 1)) v |= chip->ReadClockLine(n) & 1;
  if (!(s->mask & 2)) v |= (chip->ReadDataLine(n) & 1) << 1;
  chip->SetClockLevel(n, 0);
  if (v & 1) chip->SetClockLevel(n, 1);
  chip->SetDataLevel(n, (v >> 1) & 1);
  chip->SetClockDrive(n);
  chip->SetDataDrive(n);
  return 1;
}

int32_t cProbeSwitchCtrlGrp::ReadCurrent() {
  if (IsWriteOnly()) return current_;
  cProbeInterfaceIF* chip = g_pProbeInterface;
  const sProbeSettingDesc* cur = GetSetting(current_);
  if (!chip || !cur) return GetCount();
  const int32_t n = GetInput();
  int32_t v = 0;
  // The last known setting's mask decides which lines are read; an unread line counts as 0 in the
  // comparison below.
  if (cur->mask & 1) v |= chip->ReadClockLine(n) & 1;
  if (cur->mask & 2) v |= (chip->ReadDataLine(n) & 1) << 1;
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (settings_[i].bits == v) {
      current_ = i;
      return i;
    }
  }
  return GetCount();
}

std::unique_ptr<cProbeCtrlGrp> MakeProbeCtrlGrp(const sProbeCtrlGrpDesc& desc, int32_t input) {
  // This address value selects the line-switched kind; any other is used as a bus register
  // address.
  if (desc.busAddress == kSwitchGroupAddress)
    return std::make_unique<cProbeSwitchCtrlGrp>(desc, input);
  return std::make_unique<cProbeI2CCtrlGrp>(desc, input);
}
