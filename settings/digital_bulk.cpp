/*
 * Switches the digital display, its pods and their channels in bulk, reports what is shown, writes
 * the digital part of the setup summary and steps through samples with time words. The setters
 * write controls one by one and then, if asked, run a single update pass through Run. Order
 * matters when switching on: the display comes first, then the pod, then the channel, because
 * SetPodState and SetChannelState read the enclosing state back to choose the value they write.
 * The summary and IsDigitalChannelShown read the same controls, with 3 as the state that counts as
 * on.
 */
#include "settings/digital_bulk.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/phrases.h"
#include "core/signal_set.h"
#include "core/source_names.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/digital_pods.h"

namespace {

// With run at 0 no update pass happens, so a caller can make several bulk changes and update once
// at the end.
int32_t Run(int32_t run, int32_t force) { return run ? UpdateControls(force, 44) : 0; }

// A pod or channel state is written in the half of its pair that its enclosing item (the digital
// display for a pod, the pod for a channel) allows: on is 3 or 2, off 1 or 0. A plain 3 or 0 in
// the wrong half would be refused and fall back to the default, which for pods 1-2 means on.
void SetPodState(int32_t pod, bool on) {
  // The display switch is read at this moment, so it must be written before the pods. With the
  // display on, a pod goes to 3 or 1; with it off, to 2 or 0.
  const bool display = GetControlInt(kGroupDigital, kDigState) == 1;
  SetControlValueById(PodGroup(pod), kPodState, on ? (display ? 3 : 2) : (display ? 1 : 0));
}
void SetChannelState(int32_t pod, int32_t n, bool on) {
  // Only pod state 3 counts as on here. A pod at 2 is on under a display that is off, and its
  // channels get 2 or 0.
  const bool podOn = GetControlInt(PodGroup(pod), kPodState) == 3;
  SetControlValueById(PodGroup(pod), kPodFirstChannelState + n,
                      on ? (podOn ? 3 : 2) : (podOn ? 1 : 0));
}
void DigitalBulkSet(int32_t group, int32_t id, int32_t value) {
  SetControlValueById(group, id, value);
}
// Fills the float member of the request, so the fraction of a skew or threshold survives, which
// the integer route of DigitalBulkSet could not carry. An unknown control is passed over.
void DigitalBulkSetFloat(int32_t group, int32_t id, float value) {
  sControl* c = FindControl(group, id);
  if (!c) return;
  sControlRequest r{};
  r.value.f = value;
  SetControl(c, &r);
}

// "Name value" of a control: its name with the first letter upper-cased, a blank and the value.
std::string ControlText(int32_t group, int32_t id) {
  sControl* c = FindControl(group, id);
  if (!c) return {};
  std::string name = ControlName(c);
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
  char value[64] = "";
  // A null result means there is no value to show, so the text is emptied. Controls of other kinds
  // keep the empty value and give the name and a blank.
  if (c->kind == kControlContinuous || c->kind == kControlOneOfN)
    if (!FormatControlValue(c, value, sizeof value, 0, 0)) value[0] = 0;
  return name + " " + value;
}

// The first pair is the one FormatDigitalSummary tests to decide whether there is anything to
// write.
sLabelRecord DigitalBulkMakeEntry() {
  sLabelRecord r{};
  r.active = 1;
  r.labelIndex = 8;
  r.phrase = 980;
  r.controls[0] = {kGroupDigital, kDigState};
  for (int32_t i = 1; i < 10; ++i) r.controls[i] = {kGroupDigital, 255};
  return r;
}
const sLabelRecord g_entry = DigitalBulkMakeEntry();

// Data, time and offset advance together, also over skipped samples, or later positions would
// shift. With time words 0 and 5, offset 0, step 10 and xPerUnit 1, the first is skipped and the
// second gives x = 5 + 10 = 15. The result points into the state and is overwritten by the next
// sample.
const void* Step(sExplicitSampleStep* s, uint32_t (*read)(const uint16_t*)) {
  if (!s || s->count < 0) return nullptr;
  int32_t x = -999;
  for (;;) {
    // Running out sets count to -1, so further calls return null at once, and x to -999, which is
    // why a real sample at that position is skipped.
    if (s->count <= 0) {
      s->count = -1;
      s->out.x = -999;
      return nullptr;
    }
    --s->count;
    const uint16_t word = *s->time;
    if (word != 0) {
      x = static_cast<int32_t>(std::trunc(word * s->xPerUnit + s->offset));
      if (x != -999) break;
    }
    s->offset += s->step;
    ++s->data;
    ++s->time;
  }
  s->out.x = x;
  s->out.value = read ? read(s->data) : (*s->data & s->mask);
  ++s->data;
  s->offset += s->step;
  ++s->time;
  return &s->out;
}

}  // namespace

int32_t SetDigitalState(int32_t value, int32_t run, int32_t force) {
  DigitalBulkSet(kGroupDigital, kDigState, value);
  return Run(run, force);
}

int32_t SetDigitalSize(int32_t value, int32_t run, int32_t force) {
  DigitalBulkSet(kGroupDigital, kDigSize, value);
  return Run(run, force);
}

int32_t SetDigitalPods(int32_t podPair, int32_t on, float skew, float threshold,
                       int32_t thresholdMode, int32_t run, int32_t force) {
  // Pair 4 covers pod indexes 0 and 1, pair 5 covers 2 and 3. With on other than 1 the channels go
  // off, but the pods and the display keep their state.
  if (podPair != 4 && podPair != 5) return podPair - 5;
  if (on == 1) DigitalBulkSet(kGroupDigital, kDigState, 1);
  DigitalBulkSetFloat(kGroupDigital, kDigProbeSkew, skew);
  const int32_t first = podPair == 4 ? 0 : 2;
  for (int32_t pod = first; pod < first + 2; ++pod) {
    const int32_t g = PodGroup(pod);
    if (on == 1) SetPodState(pod, true);
    DigitalBulkSet(g, kPodThresholdMode, thresholdMode);
    // The level is written only in the variable mode; in other modes the stored level stays.
    if (thresholdMode == THRESH_MODE_VAR) DigitalBulkSetFloat(g, kPodThresholdValue, threshold);
    for (int32_t n = 0; n < 8; ++n) SetChannelState(pod, n, on == 1);
  }
  return Run(run, force);
}

// Signals 4 to 35 map to eight channels a pod: signal 21 gives 17, so pod 2 and channel 1. A
// signal outside the range changes nothing but still runs the update pass. Switching a channel off
// leaves its pod and the display alone.
int32_t SetDigitalChannel(int32_t signal, int32_t on, int32_t run, int32_t force) {
  if (signal < 4 || signal > 35) return Run(run, force);
  const int32_t pod = (signal - 4) / 8;
  if (on == 1) {
    DigitalBulkSet(kGroupDigital, kDigState, 1);
    SetPodState(pod, true);
  }
  SetChannelState(pod, (signal - 4) % 8, on == 1);
  return Run(run, force);
}

int32_t SetAllDigitalOff(int32_t run, int32_t force) {
  // The display goes off first, so the pods, and then their channels, are written with the off
  // value for a disabled parent.
  DigitalBulkSet(kGroupDigital, kDigState, 0);
  for (int32_t pod = 0; pod < kPodCount; ++pod) {
    SetPodState(pod, false);
    for (int32_t n = 0; n < 8; ++n) SetChannelState(pod, n, false);
  }
  return Run(run, force);
}

// Starts no update pass; that is left to the caller.
void SetPodThresholdVariable(int32_t pod, float level) {
  if (pod < 0 || pod >= kPodCount) return;
  DigitalBulkSet(PodGroup(pod), kPodThresholdMode, THRESH_MODE_VAR);
  DigitalBulkSetFloat(PodGroup(pod), kPodThresholdValue, level);
}

int32_t SetDigitalChannelsOn(const sSignalSet& set, int32_t on, int32_t run, int32_t force) {
  // An empty set returns before the update pass, even when run is non-zero.
  if (set.IsEmpty()) return 0;
  if (on == 1) DigitalBulkSet(kGroupDigital, kDigState, 1);
  for (int32_t id = 4; id <= 35; ++id) {
    if (!set.Contains(id)) continue;
    const int32_t pod = (id - 4) / 8;
    if (on == 1) SetPodState(pod, true);
    SetChannelState(pod, (id - 4) % 8, on == 1);
  }
  return Run(run, force);
}

// The display, the pod and the channel must all be on. Channel 13 looks at pod 1, channel 5.
bool IsDigitalChannelShown(int32_t k) {
  if (k < 0 || k > 31) return false;
  return GetControlInt(kGroupDigital, kDigState) == 1 &&
         GetControlInt(PodGroup(k / 8), kPodState) == 3 &&
         GetControlInt(PodGroup(k / 8), kPodFirstChannelState + k % 8) == 3;
}

void GetBusMemberSet(sSignalSet* set, int32_t bus) {
  if (!set) return;
  // Members are gathered in a local set first, so the caller's set stays as it was when the lookup
  // fails, and otherwise keeps what it already held.
  sSignalSet members(128);
  if (GetBusMembers(bus, &members)) set->UnionWith(members);
}

const sLabelRecord* DigitalSummaryEntry() { return &g_entry; }

void InstallDigitalSummary() {
  // The table is static, so it stays valid after this call returns.
  static const sLabelRecord table[2] = {g_entry, sLabelRecord{}};
  InstallRecordTable(8, table);
}

char* FormatDigitalSummary(const sLabelRecord* entry, char* buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  if (!entry) entry = &g_entry;
  const int32_t g = entry->controls[0].group, id = entry->controls[0].id;
  if (!FindControl(g, id) || GetControlInt(g, id) == 0) {
    buffer[0] = 0;
    return buffer;
  }
  std::string t = " \n";
  std::string title = GetPhrase(entry->phrase) ? GetPhrase(entry->phrase) : "";
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 32);
  t += title + "&";
  const char* sizes[] = {"Small", "Medium", "Large"};
  const int32_t sz = GetControlInt(kGroupDigital, kDigSize);
  t += std::string("Digital Size ") + (sz >= 0 && sz <= 2 ? sizes[sz] : "Unknown") + "\n";
  for (int32_t pod = 0; pod < 2; ++pod) {
    t += ControlText(PodGroup(pod), kPodThresholdMode);
    if (GetControlInt(PodGroup(pod), kPodThresholdMode) == THRESH_MODE_VAR)
      t += " " + ControlText(PodGroup(pod), kPodThresholdValue);
    t += "\n";
  }
  t += ControlText(kGroupDigital, kDigProbeSkew) + "\n\n";
  char line[96];
  for (int32_t k = 0; k < 16; ++k) {
    if (GetControlInt(PodGroup(k / 8), kPodFirstChannelState + k % 8) != 3) continue;
    const char* label = GetTextBuffer(FindControl(PodGroup(k / 8), kPodFirstLabel + k % 8));
    std::snprintf(line, sizeof line, "D%d State on Label \"%s\" \n", k, label ? label : "");
    t += line;
  }
  for (int32_t b = 0; b < 2; ++b) {
    if (GetControlInt(kGroupDigital, kDigFirstBusState + b) != 3) continue;
    t += "\n" + ControlText(kGroupDigital, kDigFirstBusState + b) + " " +
         ControlText(kGroupDigital, kDigFirstBusMode + b) + " \n";
    const char* label = GetTextBuffer(FindControl(kGroupDigital, kDigFirstBusLabel + b));
    std::snprintf(line, sizeof line, "Digital Bus%d Label \"%s\" \n", b + 1, label ? label : "");
    t += line;
    for (int32_t i = 0; i < 16; ++i) {
      // Each pod keeps eight membership controls per bus, one bus after the other: for b = 1 and
      // bit 10 this is pod 1, offset 8 + 2 = 10.
      if (GetControlInt(PodGroup(i / 8), kPodFirstBusMember + 8 * b + i % 8) != 3) continue;
      std::snprintf(line, sizeof line, "Bus %d Bit%d  on\n", b + 1, i);
      t += line;
    }
  }
  t += " \n";
  // The text is built whole and then cut: with size 10, at most 9 characters are copied and the
  // terminator follows them.
  const size_t n = t.size() < size ? t.size() : size - 1;
  t.copy(buffer, n);
  buffer[n] = 0;
  return buffer + n;
}

const void* NextExplicitDigitalSample(sExplicitSampleStep* s) { return Step(s, nullptr); }

const void* NextClockRecoveryDigitalSample(sExplicitSampleStep* s,
                                           uint32_t (*readSample)(const uint16_t* data)) {
  return Step(s, readSample);
}
