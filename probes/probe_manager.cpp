/*
 * Keeps one probe object per input in step with what is plugged in. DetectAll reads the ids at
 * startup, ApplyProbe restores an input's power-off record, and OnProbeEvent handles later changes
 * by comparing the chip's presence bits with a mask made from the probe types. Both detection
 * paths go through SetProbeType, which swaps or re-reads the object and retries identification,
 * and have the settings rebuilt through the neighbours object; changes identified in an event are
 * also reported in a status message. The formatters at the end turn dates, values and ranges into
 * text.
 */
#include "probes/probe_manager.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "acquisition/scope_timer.h"
#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/startup_trace.h"
#include "core/time_stamp.h"
#include "core/user_messages.h"
#include "probes/probe.h"
#include "probes/probe_chip.h"
#include "probes/probe_controls.h"
#include "probes/probe_ctrl_grp.h"
#include "probes/probe_globals.h"
#include "probes/probe_settings.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_db.h"

cProbeManager* g_ProbeManager = nullptr;
cProbeInterfaceIF* g_pProbeInterface = nullptr;
cProbeI2CBus* g_pProbeI2CBus = nullptr;
cProbeFileIF* g_pProbeFileIF = nullptr;

namespace {

cContract<cProbeManagerNeighbours> g_neighbours;

constexpr char kDetectError[] = "Error detecting probe. Please connect probe completely or remove.";
constexpr char kOhmSign = static_cast<char>(205);
constexpr char kPlusMinus = static_cast<char>(157);
constexpr int32_t kValidPresence = 15;
constexpr int32_t kProbeMessageOhm = kUnitOhm, kProbeMessageHertz = kUnitHertz;

const char* MessageText(int32_t n) {
  const sUserMessage* m = GetUserMessage(n);
  return m && m->text ? m->text : "";
}

std::string InputName(int32_t input) {
  if (input == kProbeInputs - 1 && g_InstrumentInfo.HasExtTriggerChannel()) return "Ext Trig";
  return "Channel " + std::to_string(input + 1);
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The attenuation of a gain g: "1:g" for a gain above 1, else "1/g:1".
std::string AttenText(float g, bool leadingSpace, bool period) {
  // Zero, negative, infinite and NaN gains become 1, which prints as "1:1". This also catches the
  // -1 that a group answers when no setting matches.
  if (!(g > 0.0f) || !std::isfinite(g)) g = 1.0f;
  const char* lead = leadingSpace ? " " : "";
  const char* end = period ? "." : "";
  // A gain of 0.1 gives "10:1", a gain of 10 gives "1:10".
  return g > 1.0f ? Printf("%sAtten: 1:%.0f%s", lead, g, end)
                  : Printf("%sAtten: %.0f:1%s", lead, 1.0f / g, end);
}

}  // namespace

cProbeManagerNeighbours& ProbeManagerNeighbours() { return g_neighbours.Get(); }
void InstallProbeManagerNeighbours(std::unique_ptr<cProbeManagerNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

void cProbeManagerNeighbours::ReinitProbeSettings(int32_t n, bool refresh) {
  ReinitProbeFromProbe(n);
  if (refresh)
    if (sControl* c = ProbeControl(n, probe_ctl::kReinit)) MarkControlsRefresh(c->linked);
}

// ---- Manager

cProbeManager::cProbeManager(cProbeInterfaceIF* chip, cProbeHwIF* hw, cProbeFileIF* files,
                             cProbeI2CBus* bus)
    : hw_(hw), chip_(chip) {
  // Published before the first probe object is made, so that probe code run during creation
  // already finds them.
  g_pProbeInterface = chip;
  g_pProbeI2CBus = bus;
  g_pProbeFileIF = files;
  for (int32_t n = 0; n < kProbeInputs; ++n) {
    probes_[n] = CreateProbe(n, kProbeNone);
    if (!probes_[n]) break;
  }
  if (chip_) chip_->EnableProbeEvents();
}

cProbeManager::~cProbeManager() {
  // Cleared before the probes go, so a lookup made during their destruction finds no manager
  // rather than one half torn down. The chip, bus and file globals stay until the probes are gone.
  if (g_ProbeManager == this) g_ProbeManager = nullptr;
  for (auto& p : probes_) p.reset();
  // A manager with another chip may have published its own globals since; those are left alone.
  if (g_pProbeInterface == chip_) {
    g_pProbeInterface = nullptr;
    g_pProbeI2CBus = nullptr;
    g_pProbeFileIF = nullptr;
  }
}

cProbe* cProbeManager::GetProbe(int32_t n) const {
  return n >= 0 && n < kProbeInputs ? probes_[n].get() : nullptr;
}

std::unique_ptr<cProbe> cProbeManager::CreateProbe(int32_t input, int32_t type) {
  return CreateProbeObject(input, type, hw_);
}

int32_t cProbeManager::RecreateProbe(int32_t input, int32_t type) {
  if (input < 0 || input >= kProbeInputs) return 0;
  // The new object is made first: an input never holds no probe object at all.
  std::unique_ptr<cProbe> made = CreateProbe(input, type);
  if (!made) return 0;
  if (probes_[input] && chip_) {
    chip_->ClearClockDrive(input);
    chip_->ClearDataDrive(input);
  }
  probes_[input] = std::move(made);
  return 1;
}

int32_t cProbeManager::ReReadSmartProbe(int32_t input) {
  if (input < 0 || input >= kProbeInputs) return kCreationFailed;
  // Identified in a separate object first, so the current probe stays in place when the read fails
  // or shows the same model, serial and suffix.
  std::unique_ptr<cProbe> fresh = CreateProbe(input, kProbeSmart);
  if (!fresh) return kCreationFailed;
  if (!fresh->Identify()) return kNotIdentified;
  const cProbe* cur = probes_[input].get();
  if (cur && std::strcmp(cur->GetModelName(), fresh->GetModelName()) == 0 &&
      std::strcmp(cur->GetSerial(), fresh->GetSerial()) == 0 &&
      cur->GetSerialSuffix() == fresh->GetSerialSuffix())
    return kUnchanged;
  probes_[input] = std::move(fresh);
  return kIdentified;
}

int32_t cProbeManager::SetProbeType(int32_t input, int32_t type) {
  if (input < 0 || input >= kProbeInputs) return kCreationFailed;
  cProbe* cur = probes_[input].get();
  // With the type unchanged, only a smart probe is read again, since a different one can carry the
  // same id. If that read fails, the retries below run on the object already in place.
  if (cur && cur->GetType() == type) {
    if (type != kProbeSmart) return kUnchanged;
    const int32_t r = ReReadSmartProbe(input);
    if (r != kNotIdentified) return r;
  } else {
    if (!RecreateProbe(input, type)) return kCreationFailed;
    if (probes_[input]->Identify()) return kIdentified;
  }
  // Each try waits kIdentifyRetryGap first, so the probe is not read again at once; the message
  // appears only after the last try fails.
  for (int32_t i = 0; i < kIdentifyRetries; ++i) {
    g_ScopeTimerTable.Delay(kIdentifyRetryGap);
    if (probes_[input]->Identify()) return kIdentified;
  }
  ShowUserMessage(kProbeReadErrorMessage);
  return kNotIdentified;
}

int32_t cProbeManager::IdentifyInput(int32_t input) {
  const int32_t id = chip_ ? chip_->ReadProbeId(input) : 0;
  const int32_t r = SetProbeType(input, id);
  // The input falls back to the unknown type, but r stays kNotIdentified so that the caller does
  // not report a new probe. An unchanged probe keeps its settings untouched.
  if (r == kNotIdentified) {
    SetProbeType(input, kProbeUnknown);
    ProbeManagerNeighbours().ReinitProbeSettings(input, false);
  } else if (r == kIdentified) {
    ProbeManagerNeighbours().ReinitProbeSettings(input, true);
  }
  return r;
}

int32_t cProbeManager::ToggleUserProbe(int32_t input) {
  cProbe* cur = GetProbe(input);
  if (!cur) return 0;
  const int32_t type = cur->GetType() != kProbeUser ? kProbeUser : kProbeNone;
  if (SetProbeType(input, type) != kIdentified) return 0;
  LoadProbeConfig(input);
  SetUserProbeRecord(input, type == kProbeUser);
  ProbeManagerNeighbours().ProbeControlFromUi(input);
  return 1;
}

int32_t cProbeManager::DetectAll() {
  TraceStartupCall("cProbeManager::DetectAll");
  // Stays set after the return; EndStartupDetection clears it.
  g_ProbeStartupDetection = true;
  // Events stay off while the inputs are read one after the other, so no probe event cuts into the
  // detection.
  if (chip_) chip_->DisableProbeEvents();
  for (int32_t n = 0; n < kProbeInputs; ++n) {
    if (!IsProbeInputPresent(n)) continue;
    int32_t id = chip_ ? chip_->ReadProbeId(n) : 0;
    // An id of no probe does not rule out a user-defined probe: the power-off record decides.
    if (id == kProbeNone && PowerOffHoldsUserProbe(n)) id = kProbeUser;
    const int32_t r = SetProbeType(n, id);
    if (r == kCreationFailed) return 0;
    if (r == kNotIdentified) SetProbeType(n, kProbeUnknown);
    ProbeManagerNeighbours().ReinitProbeSettings(n, false);
  }
  const int32_t presence = chip_ ? chip_->ReadPresence() : 0;
  presence_ = presence & kValidPresence;
  if (chip_) chip_->EnableProbeEvents();
  return 1;
}

void cProbeManager::ApplyProbe(int32_t n) {
  TraceStartupCall("cProbeManager::ApplyProbe");
  if (!IsProbeInputPresent(n)) return;
  RestoreFromPowerOff(n);
  ProbeSettingsNeighbours().RefreshProbeControl(n, kPcSave);
}

void cProbeManager::EndStartupDetection() { g_ProbeStartupDetection = false; }

// Types up to kProbeUser do not count, so an input with a user-defined probe reads as empty here.
// Higher types on inputs 0 and 2 give 1 + 4 = 5.
int32_t cProbeManager::TypeMask() const {
  int32_t mask = 0;
  for (int32_t n = 0; n < kProbeInputs; ++n)
    if (IsProbeInputPresent(n) && probes_[n] && probes_[n]->GetType() > kProbeUser) mask |= 1 << n;
  return mask;
}

// Works in two stages. The first looks for a valid reading that differs from the mask; if none
// comes, the detection message is posted and the second accepts a valid reading even if it equals
// the mask. True asks OnProbeEvent for another round.
bool cProbeManager::HandlePresenceChange(int32_t* mask) {
  int32_t changed = -1;
  for (int32_t i = 0; i < kFirstPresenceReads && changed < 0; ++i) {
    const int32_t v = chip_->ReadPresence();
    chip_->RefreshDacs();
    // XOR leaves the bits of the inputs that changed: mask 5 and reading 4 give 1, so input 0 is
    // identified again. The last read of the loop is not evaluated.
    if (i + 1 < kFirstPresenceReads && v >= 0 && v <= kValidPresence && v != *mask)
      changed = v ^ *mask;
  }
  if (changed < 0) {
    PostProbeMessage(kDetectError, kProbeMessageFlags);
    int32_t valid = -1;
    for (int32_t i = 0; i < kSecondPresenceReads && valid < 0; ++i) {
      const int32_t v = chip_->ReadPresence();
      chip_->RefreshDacs();
      if (i + 1 < kSecondPresenceReads && v >= 0 && v <= kValidPresence) valid = v;
    }
    if (valid < 0) {
      ShowUserMessage(kProbeReadErrorMessage);
      return false;
    }
    if (valid == *mask) return false;
    changed = valid ^ *mask;
  }
  for (int32_t n = 0; n < kProbeInputs; ++n) {
    if (!IsProbeInputPresent(n) || !(changed & (1 << n))) continue;
    if (IdentifyInput(n) == kIdentified) ReportProbeChange(n, probes_[n]->GetType());
  }
  *mask = TypeMask();
  // The mask was just rebuilt from the probe types; if the chip still reads something else, the
  // types and the plugs do not agree yet and the event goes another round.
  return chip_->ReadPresence() != *mask;
}

void cProbeManager::OnProbeEvent() {
  if (!chip_) return;
  cProbeManagerNeighbours& nb = ProbeManagerNeighbours();
  nb.BeginWait();
  // Off until the loop has ended, so that changes made meanwhile are picked up by the next
  // presence reading instead of a nested event.
  chip_->DisableProbeEvents();
  int32_t mask = TypeMask();
  int32_t round = 0;
  while (HandlePresenceChange(&mask)) {
    // A probe the chip sees but that reads as no probe would keep the event going for ever.
    if (++round >= kMaxEventRounds) {
      ShowUserMessage(kProbeReadErrorMessage);
      break;
    }
  }
  presence_ = mask;
  chip_->RefreshDacs();
  chip_->EnableProbeEvents();
  nb.EndWait();
}

void cProbeManager::ReportProbeChange(int32_t input, int32_t type) {
  cProbe* p = GetProbe(input);
  if (!p) return;
  const std::string name = InputName(input);
  std::string text;
  if (type == kProbeNone) {
    text = "Probe removed from " + name + ": Atten: 1:1";
  } else if (g_InstrumentInfo.IsVelmarModel() && p->GetRequiredImpedance() != 0) {
    text = "Probe on " + name + " is not supported: 50" + kOhmSign + " input impedance probes only.";
  } else {
    if (type >= kProbeUser && type <= kProbeLastCoded) {
      text = std::string(MessageText(p->GetNameMessage())) + " attached to " + name + ": ";
      text += AttenText(p->GetGain(), false, true);
    } else if (type == kProbe7347A) {
      text = std::string(p->GetModelName()) + " Current Probe attached to " + name + ":";
    } else {
      text = std::string(p->GetModelName()) + " attached to " + name + ":";
      if (p->GetCtrlGrpCount() > 0) {
        cProbeCtrlGrp* gain = p->FindCtrlGrp(kGrpGain);
        cProbeCtrlGrp* atten = p->FindCtrlGrp(kGrpAtten);
        // A missing group counts as 1, so the product also holds for a probe with just one of
        // them: gain 0.5, no attenuation group and a head gain of 0.2 give 0.1, printed as "10:1".
        if (gain || atten) {
          const float a = (gain ? gain->GetCurrentValue() : 1.0f) *
                          (atten ? atten->GetCurrentValue() : 1.0f) * ProbeHeadGain(input);
          text += AttenText(a, true, false);
        }
        if (cProbeCtrlGrp* g = p->FindCtrlGrp(kGrpCoupling)) {
          const int32_t i = g->ReadCurrent();
          text += ", Coup: " + std::string(g->GetSettingName(i));
        }
        const struct {
          int32_t kind;
          const char* label;
          int32_t unit;
        } values[] = {{kGrpImpedance, ", Imp: ", kProbeMessageOhm},
                      {kGrpBandwidth, ", BW Limit: ", kProbeMessageHertz},
                      {kGrpHfLimit, ", HF Limit: ", kProbeMessageHertz}};
        for (const auto& v : values) {
          if (cProbeCtrlGrp* g = p->FindCtrlGrp(v.kind))
            text += v.label + FormatEngValue(g->GetCurrentValue(), {v.unit, kUnitConstant, 1, 0});
        }
      } else {
        text += AttenText(p->GetGain() * ProbeHeadGain(input), true, false);
      }
    }
    if (CanCalibrateAtten(input)) {
      if (IsAttenCalibrated(input, false)) {
        const sTimeStamp* date = GetAttenCalDate(input);
        text += type == kProbeSmart && date ? ", Calibrated " + FormatCalDate(*date)
                                            : std::string(", Using previous cal factors");
      } else {
        text += ", Uncalibrated";
      }
    }
  }
  if (text.size() > kProbeReportChars) text.resize(kProbeReportChars);
  PostProbeMessage(text.c_str(), kProbeMessageFlags);
}

void cProbeManager::PostProbeMessage(const char* text, uint32_t flags) {
  // Copied first: the status call gets a pointer into this member, which stays valid after the
  // caller's text is gone, until the next post.
  lastPosted_ = text ? text : "";
  ShowUserMessage(0);
  ShowUserMessage(-kProbeReadErrorMessage);
  ShowUserMessage(-kProbeStatusMessage);
  ShowCustomStatusMessage(lastPosted_.c_str(), flags);
}

// ---- Helpers

int32_t ProbeByteSumIsZero(const uint8_t* data, int32_t n) {
  if (!data || n < 1) return 0;
  uint32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += data[i];
  // Only the low byte counts: 0x01 + 0xFF = 0x100 passes, 0x01 + 0xFE = 0xFF does not.
  return (sum & 0xFF) == 0 ? 1 : 0;
}

std::string FormatCalDate(const sTimeStamp& date) {
  static constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const char* month = date.month >= 1 && date.month <= 12 ? kMonths[date.month - 1] : "???";
  return Printf("%.2d %s %.4d %.2d:%.2d", date.day, month, date.years + 1960, date.hours,
                date.minutes);
}

namespace {

// Prefixes of the exponents -6 .. 5 (thousands); the micro sign is the display font's 191.
const char* Prefix(int32_t exponent) {
  static constexpr const char* kPrefixes[] = {"a", "f", "p", "n", "\xBF", "m", "",
                                              "k", "M", "G", "T",    "P"};
  // Exponent -2 picks entry 4, the micro sign; outside the table the prefix is left out.
  return exponent >= -6 && exponent <= 5 ? kPrefixes[exponent + 6] : "";
}

std::string UnitsText(const sUnits& units) {
  char buffer[32];
  FormatUnits(units, buffer, sizeof buffer, false, true);
  return buffer;
}

constexpr int32_t kMaxScaleSteps = 40;

}  // namespace

std::string FormatEngValue(float value, const sUnits& units) {
  double v = std::isfinite(value) ? value : 0.0;
  int32_t exponent = 0;
  // Each step moves the value by a thousand and counts it: 25000 becomes 25 with exponent 1,
  // printed "25.0 k", and 0.00025 becomes 250 with exponent -2. Zero is skipped, as scaling would
  // never bring it to 1.
  for (int32_t i = 0; v != 0.0 && std::fabs(v) >= 1000.0 && i < kMaxScaleSteps; ++i) {
    v *= 0.001;
    ++exponent;
  }
  for (int32_t i = 0; v != 0.0 && std::fabs(v) < 1.0 && i < kMaxScaleSteps; ++i) {
    v *= 1000.0;
    --exponent;
  }
  return Printf("%-3.1f %s", v, Prefix(exponent)) + UnitsText(units);
}

std::string FormatRange(const sProbeRange& range, const sUnits& units) {
  double lo = std::isfinite(range.min) ? range.min : 0.0;
  double hi = std::isfinite(range.max) ? range.max : 0.0;
  int32_t exponent = 0;
  // The upper end alone sets the prefix and the lower end is scaled along, so 0.002 to 0.5 prints
  // as "2.0 to 500.0 m" before the unit.
  for (int32_t i = 0; hi != 0.0 && std::fabs(hi) < 1.0 && i < kMaxScaleSteps; ++i) {
    hi *= 1000.0;
    lo *= 1000.0;
    --exponent;
  }
  for (int32_t i = 0; std::fabs(hi) > 1000.0 && i < kMaxScaleSteps; ++i) {
    hi *= 0.001;
    lo *= 0.001;
    ++exponent;
  }
  // Tested on the unscaled ends: -2.4 to 2.4 V prints as one value behind the plus-minus sign,
  // while units other than volts and amperes show both ends.
  const bool plusMinus = range.min == -range.max &&
                         (UnitsEqual(units, {kUnitVolt, kUnitConstant, 1, 0}) ||
                          UnitsEqual(units, {kUnitAmpere, kUnitConstant, 1, 0}));
  std::string text = plusMinus ? Printf("%c%-3.1f %s", kPlusMinus, hi, Prefix(exponent))
                               : Printf("%-3.1f to %-3.1f %s", lo, hi, Prefix(exponent));
  return text + UnitsText(units);
}

const sGroupTag* ProbeGroupDescriptor(int32_t n) {
  TraceStartupCall("ProbeGroupDescriptor");
  return ProbeControlsDescriptor(n);
}
