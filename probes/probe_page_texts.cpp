/*
 * Turns the state of one input into lists of marked-up text lines for the probe pages. Each page
 * builder looks its probe or selected head up anew, and takes user choices such as units, input
 * kind and adapters from the input's current settings record and calibration results from the
 * calibration getters. Nothing is kept between calls, so a text shows the state at the moment of
 * the call and must be built again after a change. A missing probe is an ordinary case that yields
 * an empty list or a fixed hint. Values that are not specified lose their line instead of showing
 * as zero.
 */
#include "probes/probe_page_texts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/units.h"
#include "probes/probe.h"
#include "probes/probe_controls.h"
#include "probes/probe_manager.h"
#include "probes/probe_settings.h"

namespace probe_page_texts {

// Model and description share the header's first line up to this many characters.
constexpr size_t kHeaderLineChars = 24;
// Ratios under this limit are printed with four decimals, because one decimal would round a small
// ratio such as 0.02 to 0.0.
constexpr float kBelowOne = 1.0f;
// These join the kCalStatus codes in the switch of StatusLines. kStatusUnknown shares the default
// branch there, so a code that is not listed reads as uncalibrated.
constexpr uint32_t kStatusZeroCal = 0, kStatusOutOfSpecLow = 3, kStatusOutOfSpecHigh = 4,
                   kStatusUnknown = 6;
// The room SelectedHeadText gives FormatHeadText for its result.
constexpr int32_t kPageHeadTextBytes = 36;
constexpr sUnits kHertzUnits{kUnitHertz, kUnitConstant, 1, 0};
constexpr int32_t kFaradUnit = 28;
constexpr sUnits kOhmUnits{kUnitOhm, kUnitConstant, 1, 0};
constexpr sUnits kFaradUnits{kFaradUnit, kUnitConstant, 1, 0};
constexpr sUnits kVoltUnits{kUnitVolt, kUnitConstant, 1, 0};
// The display font's plus-minus sign, before the maximum input.
constexpr char kMaxInputSign[] = "\x9D";
// An adapter's description shows at most this many words.
constexpr size_t kAdapterWords = 5;
// The argument of the head getters for bandwidth, resistance and capacitance, which may differ
// between the two ways of using a head.
constexpr int32_t kSingleEnded = 0, kDifferentialKind = 1;

// A non-null result also proves that n is in range. The page builders test it before they use n
// for the settings record or the calibration getters.
cProbe* PageProbeOf(int32_t n) {
  return g_ProbeManager && n >= 0 && n < kProbeInputs ? g_ProbeManager->GetProbe(n) : nullptr;
}

std::string Coloured(const std::string& text) { return kProbeTextColour + text; }

// The status text of a calibration status for the probe system text (two lines for the codes
// that lie outside their limits).
ProbeTextLines StatusLines(const char* what, uint32_t status, bool calibrated) {
  // The calibrated argument matters just for kCalStatusNone, where it separates default values in
  // use from no calibration at all. As an example, "Skew Cal: " with status 4 gives the line "Skew
  // Cal: Out of Spec: " and a second, tab-indented line "- Calibrated".
  switch (status) {
    case kStatusZeroCal: return {Coloured(std::string(what) + "Zero Cal")};
    case kCalStatusNone:
      return {Coloured(std::string(what) + (calibrated ? "Using default values" : "Uncalibrated"))};
    case kCalStatusDone: return {Coloured(std::string(what) + "Calibrated")};
    case kCalStatusNotCalibratable: return {Coloured(std::string(what) + "No cal required")};
    case kStatusOutOfSpecLow:
    case kStatusOutOfSpecHigh:
      return {Coloured(std::string(what) + "Out of Spec: "),
              Coloured(std::string("\t") +
                       (status == kStatusOutOfSpecLow ? "- Uncalibrated" : "- Calibrated"))};
    case kStatusUnknown:
    default: return {Coloured(std::string(what) + "? Uncalibrated")};
  }
}

// Equal ends, such as 0 and 0, mean that the range is not specified, and its line is left out.
bool RangeSpread(const sProbeRange& r) { return r.min != r.max; }

}  // namespace probe_page_texts

using namespace probe_page_texts;

// The number is padded to eight characters so that ratios line up: 0.5 becomes "  0.5000:1" and 10
// becomes "    10.0:1".
std::string FormatPageAttenuation(float a) {
  char text[32];
  std::snprintf(text, sizeof text, a < kBelowOne ? "%8.4f:1" : "%8.1f:1", a);
  return text;
}

std::string SelectedHeadText(int32_t n) {
  cProbe* p = PageProbeOf(n);
  const sProbeHeadRecord* entry = GetSelectedHeadRecord(n);
  // A negative type marks an unused list entry (-1 is the empty value), so there is no head to
  // name.
  if (!p || !entry || entry->type < 0) return "";
  const cProbeHead* head = p->GetHead(entry->type);
  // One byte more than the field and zeroed first, so the copy is terminated even when the stored
  // label fills its whole field.
  char label[sizeof entry->label + 1] = {};
  std::memcpy(label, entry->label, sizeof entry->label);
  char out[kPageHeadTextBytes];
  // A head type that the probe does not know still gives a text, built from the label with empty
  // names.
  FormatHeadText(label, head ? head->Desc().longName : "", head ? head->Desc().shortName : "", out,
                 sizeof out);
  return out;
}

ProbeTextLines ProbeCalStatusText(int32_t n) {
  ProbeTextLines lines;
  cProbe* p = PageProbeOf(n);
  if (!p) return lines;
  std::string header = std::string("&B") + kProbeTextColour + p->GetModelName();
  if (*p->GetDescription()) header += std::string(" ") + p->GetDescription();
  lines.push_back(header);
  const std::string head = SelectedHeadText(n);
  if (p->GetHeadCount() > 0 && !head.empty())
    lines.push_back(std::string("&B") + kProbeTextColour + "Attached Head:  " + head);
  // Without any calibration the page ends here; the attenuation and skew sections below would have
  // nothing to report.
  if (!CanCalibrateAny(n)) {
    lines.insert(lines.end(), {"", Coloured("&BCalibration Status"), "",
                               Coloured("   No cal required")});
    return lines;
  }
  const sProbeSettings& r = ProbeCurrentRecord(n);
  if (CanCalibrateAtten(n)) {
    lines.insert(lines.end(), {"", Coloured("&BAtten/Offset Calibration Status"), ""});
    lines.push_back(Coloured("   Default Atten\t " + FormatPageAttenuation(GetDefaultProbeAttenuation(n))));
    const bool calibrated = IsAttenCalibrated(n, false);
    const bool inUse = r.attenInUse == kUseCalibrated;
    const sTimeStamp* date = GetAttenCalDate(n);
    // Two separate facts decide the line: whether a calibration exists, and whether the record
    // asks for it. A calibration that exists but is not selected is reported as default values,
    // and one that is selected but does not exist falls back to the defaults too. The date appears
    // just when the calibrated value is really in force.
    if (calibrated && inUse)
      lines.push_back(Coloured("   Calibrated Atten\t " +
                               FormatPageAttenuation(GetCalibratedProbeAttenuation(n)) + "\t" +
                               (date ? FormatCalDate(*date) : std::string())));
    else if (calibrated)
      lines.push_back(Coloured("   Calibrated Atten\t Using default values"));
    else if (inUse)
      lines.push_back(Coloured("   Calibrated Atten\t Not Calibrated (Using default values)"));
    else
      lines.push_back(Coloured("   Calibrated Atten\t Not Calibrated"));
  }
  if (CanCalibrateSkew(n)) {
    lines.insert(lines.end(), {"", Coloured("&BSkew Calibration Status"), ""});
    const sTimeStamp* date = GetSkewCalDate(n);
    if (IsSkewCalibrated(n, false)) {
      // A skewInUse value other than none or calibrated counts as the default skew.
      if (r.skewInUse == kUseNone)
        lines.push_back(Coloured("   Using no skew"));
      else if (r.skewInUse == kUseCalibrated)
        lines.push_back(Coloured("   Calibrated\t\t\t" + (date ? FormatCalDate(*date) : std::string())));
      else
        lines.push_back(Coloured("   Using default skew"));
    } else {
      // With no skew calibration, a record that asks for the calibrated skew is shown as using the
      // default one.
      lines.push_back(Coloured(std::string("   Not Calibrated (") +
                               (r.skewInUse != kUseNone ? "Using default skew" : "Using no skew") +
                               ")"));
    }
  }
  return lines;
}

ProbeTextLines ProbeSetupHeaderText(int32_t n) {
  cProbe* p = PageProbeOf(n);
  // An absent probe object and one of type kProbeNone look the same to the user. The user-defined
  // type is handled next, before model, serial number and bandwidth are asked for.
  if (!p || p->GetType() == kProbeNone) return {"&BNo Probe Detected&E"};
  if (p->GetType() == kProbeUser) return {"User Defined Probe"};
  ProbeTextLines lines;
  const std::string model = p->GetModelName(), description = p->GetDescription();
  // The added 1 is the space between the two. A model of 10 characters with a description of 13
  // makes 24 and stays on one line; a description of 14 makes 25 and moves to a line of its own.
  if (description.empty())
    lines.push_back(model);
  else if (model.size() + description.size() + 1 <= kHeaderLineChars)
    lines.push_back(model + " " + description);
  else
    lines.insert(lines.end(), {model, description});
  if (*p->GetSerial()) lines.push_back(std::string("Serial number: ") + p->GetSerial());
  // The header gives the probe's own bandwidth, and just for probes with heads or the head flag.
  // ProbeCharacteristicsText prefers the bandwidth of the selected head.
  if (p->GetBandwidth() > 0.0f && (p->GetHeadCount() > 0 || p->GetHeadFlag()))
    lines.push_back("Max bandwidth: " + FormatEngValue(p->GetBandwidth(), kHertzUnits));
  return lines;
}

ProbeTextLines ProbeSystemText(int32_t n) {
  cProbe* p = PageProbeOf(n);
  if (!p || p->GetType() == kProbeNone)
    return {Coloured("&BAdd a user defined"), Coloured("&BProbing solution from"),
            Coloured("&Bthe Configure Probing"), Coloured("&BSystem menu")};
  ProbeTextLines lines = {Coloured("           &B&UProbe System"), Coloured("&UCalibration Status")};
  if (CanCalibrateAny(n)) {
    // The list returned by StatusLines lives until the loop ends, so binding a reference to its
    // strings is valid.
    if (CanCalibrateAtten(n))
      for (std::string& l : StatusLines("Atten Cal: ", GetAttenCalStatus(n, true), IsAttenCalibrated(n, false)))
        lines.push_back(l);
    if (CanCalibrateSkew(n))
      for (std::string& l : StatusLines("Skew Cal: ", GetSkewCalStatus(n, true), IsSkewCalibrated(n, false)))
        lines.push_back(l);
  } else {
    lines.push_back(Coloured("No cal required"));
  }
  const float a = GetProbeGain(n);
  char text[64];
  // GetProbeGain yields a ratio. When the record's units are decibels it is converted for display
  // alone, and the stored value stays a ratio.
  if (ProbeCurrentRecord(n).attenUnits.firstUnit == probe_ctl::kUnitsDecibel)
    std::snprintf(text, sizeof text, "%sAttenuation: %3.1f dB", kProbeTextColour, RatioToDb(a));
  else
    std::snprintf(text, sizeof text, a < kBelowOne ? "%sAttenuation: %6.4f:1" : "%sAttenuation: %6.1f:1",
                  kProbeTextColour, a);
  lines.push_back(text);
  return lines;
}

ProbeTextLines ProbeCharacteristicsText(int32_t n) {
  cProbe* p = PageProbeOf(n);
  if (!p || p->GetType() == kProbeNone) return {};
  const sProbeSettings& r = ProbeCurrentRecord(n);
  const cProbeHead* head = GetSelectedHead(n, -1);
  // An inputKind of 1 selects the differential values, and any other value counts as single-ended.
  const int32_t kind = r.inputKind == 1 ? kDifferentialKind : kSingleEnded;
  // With both mode flags set, the selected head decides which ranges apply and how the offset
  // range is named.
  const bool both = p->GetModeFlagA() && p->GetModeFlagB();
  const bool headDifferential = head && head->IsDifferential();
  const sUnits& units = p->GetUnits() ? *p->GetUnits() : kVoltUnits;
  // Collected apart from the heading, so that the heading can be left out when no characteristic
  // applies.
  ProbeTextLines found;
  const auto add = [&](const char* what, const std::string& value) {
    found.push_back(Coloured(std::string(what) + value));
  };
  // A selected head replaces the probe's own figures for bandwidth, resistance and capacitance.
  // Figures that are not above zero count as unspecified and are skipped, with no fallback from
  // head to probe.
  const float bandwidth = head ? head->GetBandwidth(kind) : p->GetBandwidth();
  if (bandwidth > 0.0f) add("Max bandwidth: ", FormatEngValue(bandwidth, kHertzUnits));
  const float resistance = head ? head->GetResistance(kind) : p->GetResistance();
  if (resistance > 0.0f) add("Resistance: ", FormatEngValue(resistance, kOhmUnits));
  const float capacitance = head ? head->GetCapacitance(kind) : p->GetCapacitance();
  if (capacitance > 0.0f) add("Capacitance: ", FormatEngValue(capacitance, kFaradUnits));
  if (p->GetMaxInput() > 0.0f)
    add("Max input: ", kMaxInputSign + FormatEngValue(p->GetMaxInput(), units));
  // The four ranges are asked for only when the probe has a capability block.
  if (p->CapBlock()) {
    const sProbeRange dynamic = p->GetDynamicRange();
    if (RangeSpread(dynamic)) add("Dyn range: ", FormatRange(dynamic, units));
    const sProbeRange common = p->GetCommonModeRange();
    // Left out when the probe has both modes but the head is not differential, which includes
    // having no head selected.
    if (RangeSpread(common) && !(both && !headDifferential))
      add("CM range: ", FormatRange(common, units));
    const sProbeRange offset = p->GetOffsetRange();
    if (RangeSpread(offset))
      add(both && headDifferential ? "SE offset range: " : "Offset range: ", FormatRange(offset, units));
    const sProbeRange commonOffset = p->GetCommonModeOffsetRange();
    if (RangeSpread(commonOffset)) add("CM offset range: ", FormatRange(commonOffset, units));
  }
  if (found.empty()) return {};
  ProbeTextLines lines = {"", Coloured("&UCharacteristics")};
  lines.insert(lines.end(), found.begin(), found.end());
  if (p->GetFlag3())
    lines.insert(lines.end(), {"", Coloured("See probe documentation"), Coloured("for more information.")});
  return lines;
}

ProbeTextLines ProbeHeadModelLines(int32_t n) {
  const cProbeHead* head = GetSelectedHead(n, -1);
  if (!head) return {"&BNo Head Selected"};
  ProbeTextLines lines;
  const sProbeHeadRecord* entry = GetSelectedHeadRecord(n);
  if (entry) {
    // Terminated in the same way as in SelectedHeadText. An empty label adds no line.
    char label[sizeof entry->label + 1] = {};
    std::memcpy(label, entry->label, sizeof entry->label);
    if (*label) lines.push_back(std::string("&B") + label);
  }
  const sProbeAccessoryDesc& d = head->Desc();
  lines.push_back(std::string("&BModel:  ") + (d.longName ? d.longName : ""));
  lines.push_back(std::string("&B") + (d.shortName ? d.shortName : ""));
  return lines;
}

ProbeTextLines ProbeAdapterLines(int32_t n, int32_t slot) {
  cProbe* p = PageProbeOf(n);
  if (!p || slot < 0 || slot >= kProbeAdapterSlots) return {};
  // Selection 0 stands for an empty slot; other values are passed to GetAdapter as the adapter's
  // number.
  const uint32_t selection = ProbeCurrentRecord(n).adapters[slot].selection;
  if (selection == 0) return {};
  const cProbeAdapter* a = p->GetAdapter(static_cast<int32_t>(selection));
  const char* text = a && a->Desc().longName ? a->Desc().longName : "";
  ProbeTextLines lines;
  std::string word;
  // The loop also handles the terminating null before it stops, so the last word is added like the
  // others. A run of spaces finds an empty word and adds no line. Words past the fifth are read
  // but dropped.
  for (const char* c = text;; ++c) {
    if (*c && *c != ' ') {
      word += *c;
      continue;
    }
    if (!word.empty() && lines.size() < kAdapterWords) lines.push_back("&B" + word);
    word.clear();
    if (!*c) break;
  }
  return lines;
}
