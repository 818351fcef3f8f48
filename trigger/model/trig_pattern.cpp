/*
 * Keeps three views of the trigger pattern in step: one control per source 0-35, the remembered
 * clock with its last edge, and three hexadecimal texts. PatternValue reacts to a source control
 * and moves the clock to a source given an edge, or drops it. PatternHex spreads the digits of a
 * text over the sources through ParsePatternText, and PatternUpdate goes the other way and
 * rebuilds a text from the controls. Both directions walk the sources with ForDigitOrder, so a
 * source keeps its bit. PatternWrite hands the result to the trigger driver once the edges suit
 * the sub-mode.
 */
#include "trigger/model/trig_pattern.h"

#include <cctype>
#include <cstring>

#include "settings/channel_sets.h"
#include "settings/channel_vertical.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_pods.h"
#include "settings/settings_bracket.h"
#include "trigger/model/trig_callbacks.h"
#include "trigger/model/trig_common.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_markers.h"
#include "trigger/trig_driver.h"

using namespace trig_detail;

namespace {

constexpr int32_t kPatternSources = 36;
constexpr int32_t kTextSources = 38;  // the whole pattern's text covers every source 0-37
// One past the last source with a pattern control, so GetClockPatternControl returns null for it.
constexpr int32_t kNoClock = 36;
constexpr int32_t kBitsPerDigit = 4;
constexpr int32_t kMaxDigits = 10;

int32_t Pattern(int32_t source) { return TrigInt(kTrigFirstPattern + source); }

int32_t RememberedClock() {
  sControl* c = TrigControl(kTrigClockSource);
  return c && c->value->oneofn.shadow ? *c->value->oneofn.shadow : TrigInt(kTrigClockSource);
}

// The sources in digit order: D0-D31, then channel 4 down to channel 1.
template <class Fn>
void ForDigitOrder(Fn fn) {
  // Digital sources fill the low bits and the channels follow on top: with 16 digital sources and
  // four channels, D0 is bit 0, channel 4 bit 16 and channel 1 bit 19.
  for (int32_t s = 4; s < kPatternSources; ++s) fn(s);
  for (int32_t s = kChannelCount - 1; s >= 0; --s) fn(s);
}

// The sources a text covers: every source, or the digital channels of bus 1 or 2 (none when the
// bus cannot be read).
sSignalSet TextSources(int32_t text) {
  if (text == 0) return sSignalSet(kTextSources, 0, kTextSources - 1);
  sSignalSet members(128);
  if (!GetBusMembers(text - 1, &members)) return sSignalSet(kTextSources);
  return members;
}

constexpr int32_t kTextIds[3] = {kTrigPatternHex, kTrigPatternBus1Hex, kTrigPatternBus2Hex};

int32_t TextIndex(int32_t id) {
  for (int32_t i = 0; i < 3; ++i)
    if (kTextIds[i] == id) return i;
  return -1;
}

constexpr int32_t kUpdateIds[3] = {kTrigPatternUpdate, kTrigPatternBus1Update,
                                   kTrigPatternBus2Update};

}  // namespace

bool IsPatternWellFormed() {
  // Without a clock the value 36 equals no source in the loop, so a single edge is enough to fail
  // the check.
  const int32_t clock = TrigInt(kTrigClockSource);
  for (int32_t s = 0; s < kPatternSources; ++s)
    if (s != clock && IsPatternEdge(Pattern(s))) return false;
  return true;
}

int32_t PatternEdgeCount() {
  int32_t n = 0;
  for (int32_t s = 0; s < kPatternSources; ++s) n += IsPatternEdge(Pattern(s)) ? 1 : 0;
  return n;
}

bool BuildPatternText(int32_t text, std::string* out) {
  if (!IsPatternWellFormed()) return false;
  enum Digit : char { kEmpty = 0, kNumber = 'N', kX = 'X', kMixed = '$' };
  Digit kind[kMaxDigits] = {};
  int32_t value[kMaxDigits] = {};
  int32_t k = 0;
  const sSignalSet sources = TextSources(text);
  ForDigitOrder([&](int32_t s) {
    // A skipped source does not advance k, so the digits stay packed. ParsePatternText skips by
    // the same test, and the two must change together.
    if (!g_TriggerCapableSources.Contains(s) || !sources.Contains(s)) return;
    const int32_t d = k / kBitsPerDigit;
    const int32_t v = Pattern(s);
    // Four sources share a digit. High, low, low, high from the lowest bit sets bits 0 and 3 and
    // shows 9; four don't cares show X; a blend of fixed and don't care, or an edge, shows $.
    if (v == kPatternHigh || v == kPatternLow) {
      if (kind[d] == kEmpty) kind[d] = kNumber;
      else if (kind[d] == kX) kind[d] = kMixed;
      if (v == kPatternHigh) value[d] |= 1 << (k % kBitsPerDigit);
    } else if (v == kPatternDontCare) {
      if (kind[d] == kEmpty) kind[d] = kX;
      else if (kind[d] == kNumber) kind[d] = kMixed;
    } else {
      kind[d] = kMixed;
    }
    ++k;
  });
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Rounds up: 18 sources need five digits, the top one holding two sources.
  const int32_t digits = (k + kBitsPerDigit - 1) / kBitsPerDigit;
  out->clear();
  // The highest digit is written first. The codes for X and $ are the characters themselves.
  for (int32_t d = digits - 1; d >= 0; --d)
    out->push_back(kind[d] == kNumber ? kHex[value[d]] : static_cast<char>(kind[d]));
  return true;
}

void ParsePatternText(int32_t text, const char* chars) {
  const std::string t = chars ? chars : "";
  const int32_t n = static_cast<int32_t>(t.size());
  const sSignalSet sources = TextSources(text);
  int32_t i = 0;
  ForDigitOrder([&](int32_t s) {
    if (!g_TriggerCapableSources.Contains(s) || !sources.Contains(s)) return;
    // The last character belongs to the first four sources in digit order. With the text X5 these
    // take the bits of 5 and become high, low, high, low; the next four become don't care, and
    // from the ninth on pos is negative.
    const int32_t pos = n - 1 - i / kBitsPerDigit;
    const int32_t current = Pattern(s);
    int32_t wanted = current;
    if (pos >= 0) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[pos])));
      if (c == 'X') {
        wanted = kPatternDontCare;
      } else if (std::isxdigit(static_cast<unsigned char>(c))) {
        const int32_t bits = c <= '9' ? c - '0' : c - 'A' + 10;
        wanted = (bits >> (i % kBitsPerDigit)) & 1 ? kPatternHigh : kPatternLow;
      }
      // "$" and every other character leave the source as it is.
    } else if (current == kPatternHigh || current == kPatternLow) {
      // Beyond a short text the fixed sources become don't care.
      wanted = kPatternDontCare;
    }
    // Unchanged sources are not written, and the quiet flag keeps PatternApply from moving the
    // level knob.
    if (wanted != current) SetTrigOneOfN(kTrigFirstPattern + s, wanted, kReqQuiet);
    ++i;
  });
}

sControl* GetPatternControl(int32_t source) {
  return source >= 0 && source < kPatternSources ? TrigControl(kTrigFirstPattern + source) : nullptr;
}

sControl* GetClockPatternControl() { return GetPatternControl(TrigInt(kTrigClockSource)); }

int32_t GetPatternLastEdge() { return TrigInt(kTrigPatternLastEdge); }

namespace trig_cb {

void SetWholePattern(sControl* c, uint32_t) {
  const int32_t value = c->id == kTrigSetPatternTo1   ? kPatternHigh
                        : c->id == kTrigSetPatternTo0 ? kPatternLow
                                                      : kPatternDontCare;
  for (int32_t s = 0; s < kPatternSources; ++s)
    if (g_TriggerCapableSources.Contains(s)) SetTrigOneOfN(kTrigFirstPattern + s, value, kReqQuiet);
}

uint16_t PatternApply(sControl* c, sControlRequest* r) {
  const uint16_t result = StoreOneOfNValue(c, r);
  const int32_t source = c->id - kTrigFirstPattern;
  // The knob follows a channel when a value other than don't care is set directly; stored and
  // quiet requests leave it where it is.
  if (!(r->flags & (kReqUseStored | kReqQuiet)) &&
      (InSubMode(kPattern) || InSubMode(kState)) && source < kChannelCount &&
      r->value.i != kPatternDontCare)
    SetLevelKnob(1, source, 0);
  return result;
}

void PatternValue(sControl* c, uint32_t) {
  const int32_t s = c->id - kTrigFirstPattern;
  const int32_t v = Pattern(s);
  // An edge makes this source the clock; taking the edge off the remembered clock leaves the
  // trigger without one. A fixed value on another source does not touch the clock.
  if (IsPatternEdge(v)) {
    SetTrigOneOfN(kTrigClockSource, s);
    SetTrigOneOfN(kTrigPatternLastEdge, v);
  } else if (RememberedClock() == s) {
    SetTrigOneOfN(kTrigClockSource, kNoClock);
  }
  if ((InSubMode(kPattern) || InSubMode(kState)) && s < kChannelCount) RefreshSourceApply(s);
  if (s >= 4) {
    // "Either edge" stays allowed on a channel only while every digital pattern is don't care.
    for (int32_t ch = 0; ch < kChannelCount; ++ch) {
      sControl* p = TrigControl(kTrigFirstPattern + ch);
      if (!p) continue;
      PreNotifyControl(p, nullptr);
      SetTrigOneOfN(kTrigFirstPattern + ch, Pattern(ch));
    }
  }
}

void PatternUpdate(sControl* c, uint32_t) {
  int32_t text = -1;
  for (int32_t i = 0; i < 3; ++i)
    if (kUpdateIds[i] == c->id) text = i;
  std::string built;
  if (text < 0 || !BuildPatternText(text, &built)) return;
  sControl* t = TrigControl(kTextIds[text]);
  if (!t || !t->value || built == t->value->text.buffer) return;
  sControlRequest r{};
  r.value.text = built.c_str();
  SetControl(t, &r);
}

void PatternHex(sControl* c, uint32_t) {
  const int32_t text = TextIndex(c->id);
  if (text < 0 || !c->value) return;
  ParsePatternText(text, c->value->text.buffer);
}

// The texts keep any character (the parser leaves the sources of unknown ones alone); a text
// longer than six characters is refused.
uint16_t PatternTextApply(sControl* c, sControlRequest* r) {
  sTextValue& v = c->value->text;
  const bool stored = r->flags & kReqUseStored;
  const char* text = stored ? (v.shadow ? v.shadow : v.buffer) : (r->value.text ? r->value.text : "");
  // Counting stops at seven characters, enough to tell that the text is too long without scanning
  // all of it.
  const size_t len = strnlen(text, kPatternHexMaxChars + 1);
  if (len > kPatternHexMaxChars) return kResultTooLong;
  if ((c->flags & kCtlDeferred) && !stored) {
    MarkControlChanged(c);
    if (v.shadow && v.shadow != text) std::memcpy(v.shadow, text, len + 1);
    return kResultDeferred;
  }
  if (std::strcmp(v.buffer, text) == 0 && !(r->flags & kReqForce) && !stored)
    return kResultUnchanged;
  // The text may be the buffer itself when a stored value has no shadow, hence memmove, which
  // allows overlap; len + 1 includes the terminating null.
  std::memmove(v.buffer, text, len + 1);
  if (v.shadow && v.shadow != v.buffer) std::memmove(v.shadow, v.buffer, len + 1);
  return kResultChanged;
}

void PatternWrite(sControl*, uint32_t) {
  if (!IsPatternWellFormed()) return;
  const int32_t edges = PatternEdgeCount();
  const bool pattern = InSubMode(kPattern), state = InSubMode(kState);
  // Pattern needs no edge at all and state exactly one, which the check above ties to the clock.
  // Until then this handler leaves the driver alone.
  if (!((pattern && edges == 0) || (state && edges == 1))) return;
  ShowPatternMarkers();
  PauseAcquisition();
  cTrigDriver* d = Driver();
  if (d) {
    d->ClearSources();
    sSignalSetIter it(g_TriggerCapableSources);
    for (int32_t s; it.Next(s);) {
      if (s >= kPatternSources) continue;
      d->SetSourcePattern(s, Pattern(s));
      if (pattern) d->SetLogicInput(s, Pattern(s));
    }
  }
  SetChangeBits(kTriggerChanged);
}

}  // namespace trig_cb
