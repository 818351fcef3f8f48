/*
 * Builds the text of the trigger section from the controls' current values. BuildSection writes
 * the heading with mode and sweep, then takes the layout that LayoutNumber selects and lets Items
 * write its controls in order. Items adds the details that depend on a chosen value, and a source
 * row or the channel lines may follow. The text grows in a std::string, so the buffer size matters
 * only in FormatTrigSetupSummary, which cuts and copies it. The record in kTable leads to the same
 * routine through FormatRecord.
 */
#include "trigger/model/trig_summary.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/instrument_info.h"
#include "core/source_names.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_text.h"
#include "settings/control_values.h"
#include "trigger/model/trig_group.h"

namespace {

constexpr int32_t kSummarySlot = 7;
constexpr int32_t kTitlePhrase = 2;
constexpr int32_t kEmptyGroup = 9, kEmptyId = 255;
constexpr int32_t kLineBreak = 0;
constexpr int32_t kTrigSummaryChannelLevel = 17, kTrigSummaryChannelSecondLevel = 20,
                  kChannelSlope = 16;
constexpr int32_t kItemCount = 10;
constexpr size_t kTextBytes = 256;

struct Item {
  int32_t group, id;
};
constexpr Item kNl{kLineBreak, 0};
constexpr Item T(int32_t id) { return {kGroupTrigger, id}; }
constexpr Item kPat1 = T(kTrigFirstPattern), kPat2 = T(kTrigFirstPattern + 1),
               kPat3 = T(kTrigFirstPattern + 2), kPat4 = T(kTrigFirstPattern + 3);

// kViolationTable appears in no layout: Items passes it to Row itself when it reaches
// kTrigViolSource.
enum Table { kNoTable, kEdgeTable, kGlitchTable, kPulseTable, kViolationTable, kTvTable, kSerialTable };

// count is kept by hand and must match the filled items. Unfilled entries are zero and thus read
// as line breaks, so too high a count adds empty lines and too low a count drops the last
// controls.
struct Layout {
  Item items[kItemCount];
  int32_t count;
  Table table;
  int32_t sourceId;
  bool channelLines;  // pattern and state: items with a final line break, then the channel lines
};

// Layouts by number: edge, glitch, pattern, state, delay by time and by events, violation runt,
// setup/hold, transition and pulse width, TV standard and user-defined, serial.
const Layout kLayouts[] = {
    {{kNl, T(kTrigSensitivity), T(kTrigHoldoffTime), T(kTrigEdgeCoupling), kNl,
      T(kTrigEdgeSource)}, 6, kEdgeTable, kTrigEdgeSource, false},
    {{kNl, T(kTrigSensitivity), T(kTrigHoldoffTime), kNl, T(kTrigGlitchSource)}, 5, kGlitchTable,
     kTrigGlitchSource, false},
    {{T(kTrigAdvMode), kPat1, kPat2, kPat3, kPat4, T(kTrigPatternQual), T(kTrigSensitivity),
      T(kTrigHoldoffTime)}, 8, kNoTable, 0, true},
    {{T(kTrigAdvMode), kPat1, kPat2, kPat3, kPat4, T(kTrigClockSource), T(kTrigStateLogic), kNl,
      T(kTrigSensitivity), T(kTrigHoldoffTime)}, 10, kNoTable, 0, true},
    {{T(kTrigAdvMode), T(kTrigDelayBy), T(kTrigDelayTime), kNl, T(kTrigSensitivity),
      T(kTrigHoldoffTime), kNl, T(kTrigArmSource), T(kTrigDelaySource)}, 9, kNoTable, 0, false},
    {{T(kTrigAdvMode), T(kTrigDelayBy), T(kTrigDelayEvents), kNl, T(kTrigSensitivity),
      T(kTrigHoldoffTime), kNl, T(kTrigArmSource), T(kTrigEventSource), T(kTrigDelaySource)}, 10,
     kNoTable, 0, false},
    {{T(kTrigAdvMode), T(kTrigViolType), T(kTrigRuntPolarity), T(kTrigRuntTimeQual),
      T(kTrigSensitivity), T(kTrigHoldoffTime), kNl, T(kTrigViolSource)}, 8, kNoTable, 0, false},
    {{T(kTrigAdvMode), T(kTrigViolType), T(kTrigSetupHoldMode), T(kTrigSensitivity),
      T(kTrigHoldoffTime), kNl, T(kTrigViolSource), T(kTrigClockSourceSH)}, 8, kNoTable, 0, false},
    {{T(kTrigAdvMode), T(kTrigViolType), T(kTrigTransitionEdge), T(kTrigTransitionQual),
      T(kTrigSetupTime), kNl, T(kTrigSensitivity), T(kTrigHoldoffTime), kNl, T(kTrigViolSource)},
     10, kNoTable, 0, false},
    {{T(kTrigAdvMode), T(kTrigViolType), T(kTrigWidthQual), T(kTrigWidth), kNl,
      T(kTrigSensitivity), T(kTrigHoldoffTime), kNl, T(kTrigViolSource)}, 9, kPulseTable,
     kTrigViolSource, false},
    {{T(kTrigAdvMode), T(kTrigTvStandard), T(kTrigTvField), T(kTrigTvLine), kNl,
      T(kTrigSensitivity), T(kTrigHoldoffTime), T(kTrigTvSource), T(kTrigTvPolarity)}, 9,
     kTvTable, kTrigTvSource, false},
    {{T(kTrigAdvMode), T(kTrigTvStandard), T(kTrigTvUserMaxTime), T(kTrigTvUserMinTime),
      T(kTrigTvUserEdge), T(kTrigTvEdgeNumber), T(kTrigSensitivity), T(kTrigHoldoffTime),
      T(kTrigTvSource), T(kTrigTvUserLevel)}, 10, kTvTable, kTrigTvSource, false},
    {{T(kTrigAdvMode), kNl, T(kTrigSerialSource), T(kTrigSerialPolarity), kNl,
      T(kTrigSerialBitTime), T(kTrigSerialSymbol1)}, 7, kSerialTable, kTrigSerialSource, false},
};

sControl* Find(const Item& i) {
  return i.group == kGroupTrigger ? TrigControl(i.id) : FindControl(i.group, i.id);
}

std::string TrigSummaryText(sControl* c) {
  char buffer[kTextBytes] = {};
  FormatControlText(c, buffer, sizeof buffer);
  return buffer;
}

std::string Value(sControl* c) {
  char buffer[kTextBytes] = {};
  if (!FormatControlValue(c, buffer, sizeof buffer, 0, 0)) return {};
  return buffer;
}

bool TrigSummaryIsChannel(int32_t s) { return s >= 0 && s <= 3; }

// One row of a source table: up to five items, each text followed by a blank, then a line feed.
// A source without a row adds nothing.
void Row(std::string& out, Table table, int32_t source) {
  Item row[5] = {};
  int32_t n = 0;
  const int32_t g = ChannelGroup(source);
  if (TrigSummaryIsChannel(source)) {
    switch (table) {
      case kEdgeTable:
        row[n++] = {g, kTrigSummaryChannelLevel}, row[n++] = {g, kChannelSlope};
        break;
      case kGlitchTable:
        row[n++] = {g, kTrigSummaryChannelLevel}, row[n++] = T(kTrigGlitchPolarity),
        row[n++] = T(kTrigWidth);
        break;
      case kPulseTable:
        row[n++] = {g, kTrigSummaryChannelLevel}, row[n++] = T(kTrigWidthPolarity);
        break;
      case kViolationTable:
        row[n++] = {g, kTrigSummaryChannelSecondLevel}, row[n++] = {g, kTrigSummaryChannelLevel};
        break;
      // The TV and serial tables and the plain channel lines have no case above, so a channel
      // there shows its first level alone.
      default: row[n++] = {g, kTrigSummaryChannelLevel}; break;
    }
  } else if (table == kEdgeTable && source == 36) {
    row[n++] = T(kTrigExtLevel), row[n++] = T(kTrigExtSlope);
  } else if (!(table == kEdgeTable && source >= 4 && source <= 37)) {
    // Edge sources 4 to 35 and 37 do not return here, so with no items they still write the
    // closing line feed. Source 10 gives an empty line in the edge table and nothing in the glitch
    // table.
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (row[i].group == kLineBreak) {
      out += '\n';
    } else if (sControl* c = Find(row[i])) {
      out += TrigSummaryText(c);
      out += ' ';
    }
  }
  out += '\n';
}

// A row with a slope of its own: the delay sources and the setup/hold clock.
void SlopeRow(std::string& out, int32_t source, int32_t slopeId) {
  if (!TrigSummaryIsChannel(source)) return;
  for (const Item& i : {Item{ChannelGroup(source), kTrigSummaryChannelLevel}, T(slopeId)})
    if (sControl* c = Find(i)) {
      out += TrigSummaryText(c);
      out += ' ';
    }
  out += '\n';
}

// Index 2 is the X that ChannelLines leaves out. A value outside 0 to 5 gives empty text, so the
// table is never read past its end.
const char* PatternValueText(int32_t v) {
  static const char* const kTexts[] = {"1", "0", "X", "rising", "falling", "Both"};
  return v >= 0 && v <= 5 ? kTexts[v] : "";
}

// Mixed-signal models: channels 1-4 and D0-D15, four to a line.
void PatternLines(std::string& out) {
  char entry[64];
  for (int32_t c = 0; c < 4; ++c) {
    std::snprintf(entry, sizeof entry, "Channel % 2d Patn %s ", c + 1,
                  PatternValueText(TrigInt(kTrigFirstPattern + c)));
    out += entry;
  }
  out += '\n';
  // The pattern ids must be consecutive: the four channels come first, so digital input d is at
  // kTrigFirstPattern + 4 + d, and D15 at offset 19.
  for (int32_t line = 0; line < 4; ++line) {
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t d = line * 4 + k;
      // The space flag puts a blank before the number even when it fills the width: 1 becomes " 1"
      // and 15 becomes " 15".
      std::snprintf(entry, sizeof entry, "  Digital % 2d Patn %s ", d,
                    PatternValueText(TrigInt(kTrigFirstPattern + 4 + d)));
      out += entry;
    }
    out += '\n';
  }
}

// Writes the items in order, each followed by a blank or a line feed; a control that is not found
// is skipped with its separator.
void Items(std::string& out, const Item* items, int32_t count, bool finalBreak) {
  const int32_t mode = TrigInt(kTrigMode);
  const bool twoChannel = !g_InstrumentInfo.IsFourChannel();
  for (int32_t k = 0; k < count; ++k) {
    const Item& item = items[k];
    if (item.group == kLineBreak) {
      out += '\n';
      continue;
    }
    sControl* c = Find(item);
    if (!c) continue;
    const int32_t id = item.group == kGroupTrigger ? item.id : -1;
    const int32_t edgeSource = TrigInt(kTrigEdgeSource);
    if (id == kTrigHoldoffTime && mode == 0 && edgeSource == 37) continue;
    // Coupling needs the instrument's feature flag and, in mode 0, a channel as source; with
    // source 36, for example, it is left out.
    if (id == kTrigEdgeCoupling && (!g_InstrumentInfo.GetTriggerFeatureFlag() ||
                                    (mode == 0 && !TrigSummaryIsChannel(edgeSource))))
      continue;
    if (id == kTrigFirstPattern || id == kTrigTvSource) out += '\n';
    // A two-channel model skips the third pattern but keeps the fourth, which ChannelLines names
    // External.
    if (id == kTrigFirstPattern + 2 && twoChannel) {
      out += ' ';
      continue;
    }
    // The channel patterns write only separators here. Their values come from PatternLines, after
    // the fourth item and on mixed-signal models.
    const bool channelPattern = id >= kTrigFirstPattern && id < kTrigFirstPattern + 4;
    // One item stands for six symbols with consecutive ids. A symbol without a control leaves its
    // place between the commas empty, so the others keep their positions.
    if (id == kTrigSerialSymbol1) {
      out += "Pattern ";
      for (int32_t s = 0; s < 6; ++s) {
        if (s) out += ',';
        if (sControl* sym = TrigControl(kTrigSerialSymbol1 + s)) out += Value(sym);
      }
    } else if (!channelPattern) {
      out += TrigSummaryText(c);
    }
    switch (id) {
      case kTrigViolSource:
        out += ' ';
        // Type 3 is pulse width, whose layout has a table of its own: BuildSection writes that row
        // for the same source, so a row here would give the level twice.
        if (TrigInt(kTrigViolType) != 3) Row(out, kViolationTable, TrigInt(kTrigViolSource));
        break;
      case kTrigArmSource: out += ' ', SlopeRow(out, TrigInt(id), kTrigArmSlope); break;
      case kTrigEventSource: out += ' ', SlopeRow(out, TrigInt(id), kTrigEventSlope); break;
      case kTrigDelaySource: out += ' ', SlopeRow(out, TrigInt(id), kTrigDelaySlope); break;
      case kTrigClockSourceSH: out += ' ', SlopeRow(out, TrigInt(id), kTrigClockSlopeSH); break;
      case kTrigFirstPattern + 3:
        out += '\n';
        if (g_InstrumentInfo.IsMixedSignal()) PatternLines(out);
        break;
      // Qualifiers 2, 3 and 4 add time limits, each only if the controls it needs exist: 2 takes
      // the Gt time and, when present, the timeout, 3 the Lt time, 4 the two ends of the range.
      // Any other qualifier just ends the line.
      case kTrigPatternQual: {
        out += ' ';
        const int32_t q = TrigInt(kTrigPatternQual);
        sControl* gt = TrigControl(kTrigPatternGtTime);
        sControl* lt = TrigControl(kTrigPatternLtTime);
        sControl* lo = TrigControl(kTrigPatternRangeMin);
        sControl* hi = TrigControl(kTrigPatternRangeMax);
        sControl* timeout = TrigControl(kTrigPatternTimeout);
        if (q == 2 && gt) {
          out += ' ' + Value(gt) + ' ' + TrigSummaryText(gt) + ' ';
          if (timeout) out += TrigSummaryText(timeout);
        } else if (q == 3 && lt) {
          out += ' ' + TrigSummaryText(lt);
        } else if (q == 4 && lo && hi) {
          out += " > " + Value(lo) + " and < " + Value(hi) + TrigSummaryText(hi);
        }
        out += '\n';
        break;
      }
      case kTrigSetupHoldMode: {
        out += ' ';
        const int32_t m = TrigInt(kTrigSetupHoldMode);
        if (m == 0 || m == 2)
          if (sControl* s = TrigControl(kTrigSetupTime)) out += TrigSummaryText(s) + ' ';
        if (m == 1 || m == 2)
          if (sControl* h = TrigControl(kTrigHoldTime)) out += TrigSummaryText(h);
        out += '\n';
        break;
      }
      case kTrigRuntTimeQual:
        out += ' ';
        if (TrigInt(kTrigRuntTimeQual) == 1)
          if (sControl* s = TrigControl(kTrigSetupTime)) out += TrigSummaryText(s);
        out += '\n';
        break;
      case kTrigTvStandard:
      case kTrigTvEdgeNumber:
      case kTrigViolType:
      case kTrigSerialSymbol1: out += '\n'; break;
      default: out += ' '; break;
    }
  }
  if (finalBreak) out += '\n';
}

// Pattern and state: the channels whose pattern counts, each with its first level.
void ChannelLines(std::string& out) {
  static const char* const kNames[] = {"Channel 1", "Channel 2", "Channel 3", "Channel 4"};
  const bool twoChannel = !g_InstrumentInfo.IsFourChannel();
  for (int32_t c = 0; c < 4; ++c) {
    sControl* p = TrigControl(kTrigFirstPattern + c);
    if (!p || !p->value) continue;
    const sOneOfNValue& v = p->value->oneofn;
    // Counts the choices the control still offers; without an allowed set every entry counts. With
    // one choice or none, or with X (2) selected, the channel is left out: a channel restricted to
    // X alone gives 1 and is skipped.
    int32_t allowed = 0;
    for (int32_t i = 0; i < v.count; ++i)
      if (!v.allowed || v.allowed->Contains(v.entries[i].value)) ++allowed;
    if (allowed <= 1 || *v.current == 2) continue;
    out += (twoChannel && c == 3) ? "External" : kNames[c];
    out += ' ';
    Row(out, kNoTable, c);
  }
  out += '\n';
}

// The result indexes kLayouts, so the returned numbers and the order of that table must change
// together. Advanced mode 3 adds the violation type to 6: type 2 gives 8, transition, and a type
// outside 0 to 3 falls back to 6, runt. Unknown modes use the edge layout, which keeps the index
// within 0 to 12.
int32_t LayoutNumber() {
  const int32_t mode = TrigInt(kTrigMode);
  if (mode != 2) return mode == 1 ? 1 : 0;
  switch (TrigInt(kTrigAdvMode)) {
    case 0: return 2;
    case 1: return 3;
    case 2: return TrigInt(kTrigDelayBy) == 1 ? 5 : 4;
    case 3: {
      const int32_t type = TrigInt(kTrigViolType);
      return type >= 0 && type <= 3 ? 6 + type : 6;
    }
    case 4: return TrigInt(kTrigTvStandard) == 3 ? 11 : 10;
    case 5: return 12;
    default: return 0;
  }
}

std::string BuildSection() {
  if (!TrigControl(kTrigMode)) return {};
  std::string out = " \nTrigger&";
  const Item head[2] = {T(kTrigMode), T(kTrigSweep)};
  Items(out, head, 2, false);
  const Layout& l = kLayouts[LayoutNumber()];
  if (l.channelLines) {
    Items(out, l.items, l.count, true);
    ChannelLines(out);
  } else if (l.table != kNoTable) {
    Items(out, l.items, l.count, false);
    // Row ends its own line, which is why Items was called without a final break.
    Row(out, l.table, TrigInt(l.sourceId));
  } else {
    Items(out, l.items, l.count, true);
  }
  out += ' ';
  return out;
}

char* FormatRecord(const sLabelRecord* record, char* out) {
  return FormatTrigSetupSummary(record, out, kTrigSummaryBytes);
}

const sLabelRecord kTable[2] = {
    {1, kSummarySlot, 0, kTitlePhrase, 0, nullptr,
     {{kGroupTrigger, kTrigMode}, {kGroupTrigger, kTrigSweep}, {kEmptyGroup, kEmptyId},
      {kEmptyGroup, kEmptyId}, {kEmptyGroup, kEmptyId}, {kEmptyGroup, kEmptyId},
      {kEmptyGroup, kEmptyId}, {kEmptyGroup, kEmptyId}, {kEmptyGroup, kEmptyId},
      {kEmptyGroup, kEmptyId}},
     FormatRecord},
    {},
};

}  // namespace

// The record is ignored, because the text depends on the settings alone. The result points at the
// terminator, so a caller can append there; a null or zero-sized buffer comes back unwritten.
char* FormatTrigSetupSummary(const sLabelRecord*, char* out, size_t size) {
  if (!out || size == 0) return out;
  std::string text = BuildSection();
  // Equal length is already too long, since the terminator needs a byte. With size 10 the search
  // starts at index 8, where a line feed leaves 9 characters and the terminator. Size 1 is handled
  // apart because size - 2 would wrap around.
  if (text.size() >= size) {
    // Cut at the last line end that fits with the terminator.
    const size_t end = size < 2 ? std::string::npos : text.rfind('\n', size - 2);
    text.resize(end == std::string::npos ? 0 : end + 1);
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out + text.size();
}

void InstallTrigSummaryRecords() { InstallRecordTable(kSummarySlot, kTable); }

const sLabelRecord* TrigSummaryRecord() { return &kTable[0]; }
