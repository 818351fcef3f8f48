/*
 * Keeps a sorted, use-counted list of the parameters that measurement types need and prints their
 * names and values on two panels. AddParameterUse and RemoveParameterUse walk a type's parameter
 * mask, insert or drop rows and renumber the readout bases, from which the cell functions find a
 * row's cells. Values run from an instance, its partner, the settings echo and the clock-recovery
 * words through ParameterValueText into ShowParameterText. That prints only into listed rows, so
 * uses have to be added before values are shown. BuildParamBlock stands apart and packs edge
 * settings into an instance's parameter block.
 */
#include "measure/meas_parameters.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/source_names.h"
#include "core/units.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/meas_result_fields.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/measurement_settings.h"
#include "measure/readout_table.h"
#include "measure/readout_writers.h"
#include "measure/settings_echo.h"

namespace meas_parameters {

// Only the relative size of the order keys matters: From Num (100) is listed above From Dir (110)
// although its parameter number is higher. The gaps leave room for further parameters.
struct sParameterDef {
  const char* name;
  int32_t order;
};

// Indexed by parameter number minus one, so the entries have to stay in the sequence of
// eMeasParameter.
constexpr std::array<sParameterDef, kMeasParameterCount> kParameters = {{
    {" Edge Dir", 1},   {"  Cycle N", 30},  {"Start Cyc", 40},  {" Clk Freq", 55},
    {" From Dir", 110}, {"   To Dir", 150}, {" From Num", 100}, {"   To Num", 140},
    {" From Lvl", 120}, {"   To Lvl", 160}, {"       To", 130}, {" Peak Lvl", 5},
    {"   Peak 1", 6},   {"   Peak 2", 7},   {"Eye Start", 10},  {" Eye Stop", 15},
    {" Data Dir", 19},  {"Clock Dir", 20},  {" Edge Num", 2},   {"  Voltage", 3},
    {"Data Rate", 50},  {"  Loop Bw", 51},  {"  Damping", 52},  {"Clock Rec", 49},
}};

// The pitch may not fall below kSlotKeys, or the last slot's cell of one row would coincide with
// the first slot's cell of the next.
constexpr int32_t kBasePitch = 5;
constexpr int32_t kSlotKeys = 5;
constexpr int32_t kSelectedKey = kSelectedStatisticsBase;  // the selected slot's second key
// The rows that have readout cells (the settings rows of the slots).
constexpr int32_t kRowsWithCells = kLastSettingsRow - kFirstSettingsRow + 1;
// A status of 40 still has a value to show.
constexpr int32_t kFirstStatusWithoutValue = 4, kStatusWithValue = 40;
constexpr int32_t kPanelRowsAboveParameters = kFirstSettingsRow;

const char* const kDashes = "---------------";
const char* const kBlanks = "               ";
const char* const kPanels[] = {kPanelMeasurements, kPanelMarkerMeas};

// Clock-recovery modes.
constexpr int32_t kRecoveryFirstOrder = 0, kRecoveryPciExpress = 1, kRecoveryConstantLow = 2,
                  kRecoveryConstantHigh = 3, kRecoverySecondOrder = 5, kRecoveryExplicit = 6;
// The types whose explicit clock is their own source, and those whose clock is their partner's.
constexpr int32_t kOwnClockTypes[] = {174, 177, 180};
constexpr int32_t kPartnerClockTypes[] = {175, 178, 181};
// This type shows a constant frequency whatever recovery mode is set.
constexpr int32_t kConstantFrequencyType = 171;

// Rows 0 to count - 1 are in use, sorted by order key, and each parameter has at most one row, so
// the array cannot overflow.
struct sList {
  std::array<sMeasParameterEntry, kMeasParameterCount> rows{};
  int32_t count = 0;
};
sList g_list;

bool ValidParameter(int32_t n) { return n >= 1 && n <= kMeasParameterCount; }

// A row index holds only until the next insertion or removal, so callers look it up afresh instead
// of keeping it.
int32_t RowOf(int32_t parameter) {
  for (int32_t r = 0; r < g_list.count; ++r)
    if (g_list.rows[static_cast<size_t>(r)].parameter == parameter) return r;
  return -1;
}

// The bases depend on the row position alone (row 2 gets 35 + 5 * 2 = 45), so this has to run
// after rows are inserted or removed and before a cell is looked up.
void Renumber() {
  for (int32_t r = 0; r < g_list.count; ++r)
    g_list.rows[static_cast<size_t>(r)].base = kFirstParameterBase + kBasePitch * r;
}

// An invalid type gives an empty mask, which turns the loops of the callers into no-ops.
uint32_t MaskOf(int32_t type) {
  if (!IsValidMeasType(type)) return 0;
  constexpr uint32_t kParameterBits = (1u << kMeasParameterCount) - 1;
  return GetMeasDef(type).paramMask & kParameterBits;
}

// A cell that does not exist or has no panel is skipped silently.
void PrintCell(int32_t id, const char* text) {
  const sReadoutCell* cell = ReadoutCell(id);
  if (cell == nullptr || cell->panel == nullptr) return;
  MeasSlotNeighbours().PrintPanelText(cell->panel, cell->row, cell->column, text, -1);
}

// The text cut or padded with blanks to the cell's width.
std::string Fitted(const std::string& text) {
  std::string s = text.substr(0, kParameterTextWidth);
  s.resize(kParameterTextWidth, ' ');
  return s;
}

bool Among(int32_t type, const int32_t (&types)[3]) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// The two type words of a parameter block are words 2 and 3 of the nine (after the slope mode and
// the from-reference word); the type value follows them.
constexpr int32_t kTypeWord1 = 2, kTypeWord2 = 3;
// The measurements over every edge of the record, whatever their flags.
constexpr int32_t kFirstEveryEdgeType = 142, kLastEveryEdgeType = 144;
constexpr int32_t kDirectionExplicit = 1, kDirectionAutomatic = 2;
constexpr int32_t kRising = 2, kFalling = 3;
// How values are shown: unit and the decimal exponent they are written to.
constexpr sUnits kHertz{kUnitHertz, kUnitConstant, 1, 0};
constexpr sUnits kBitsPerSecond{25, kUnitSecond, 1, -1};
constexpr sUnits kVolts{kUnitVolt, kUnitConstant, 1, 0};
constexpr sUnits kDbm{kUnitDbm, kUnitConstant, 1, 0};
constexpr sUnits kPercent{kUnitPercent, kUnitConstant, 1, 0};
constexpr sUnits kNoUnit{kUnitConstant, kUnitConstant, 1, 0};
constexpr int32_t kFrequencyDigits = -6, kLevelDigits = -6, kDbmDigits = -2, kPercentDigits = 0,
                  kDampingDigits = -3;

// Two leading blanks line the number up with the fixed texts; 12 becomes two blanks, "12" and
// eleven blanks.
std::string Count(int32_t n) { return Fitted("  " + std::to_string(n)); }
std::string Value(double v, const sUnits& u, int32_t digits) {
  return FormatReadoutValue(v, u, digits, 0, kParameterTextWidth, false);
}

// The pair's first and second half as seen from instance I (the second half swaps the roles).
struct sHalves {
  // Neither pointer is owned, and both point to the same instance when there is no partner.
  const sMeasInstance* first;
  const sMeasInstance* second;
};
// The instance stands in for a missing partner, so neither half is null. The argument itself is
// dereferenced untested and must not be null.
sHalves HalvesOf(const sMeasInstance* i) {
  const sMeasInstance* partner =
      i->params != nullptr && i->params->partner != nullptr ? i->params->partner : i;
  if (IsValidMeasType(i->type) && GetMeasDef(i->type).sourceMode == kMeasSourcePairSecond)
    return {partner, i};
  return {i, partner};
}
// Has static storage, so the reference ParamsOf returns for an instance without parameters stays
// valid.
const sMeasParams kNoParams{};
const sMeasParams& ParamsOf(const sMeasInstance* i) {
  return i != nullptr && i->params != nullptr ? *i->params : kNoParams;
}

bool TypeHas(int32_t type, int32_t parameter) {
  return IsValidMeasType(type) && (GetMeasDef(type).paramMask & (1u << (parameter - 1))) != 0;
}

}  // namespace meas_parameters

using namespace meas_parameters;

const char* const kParameterNotApplicable = " Not Applicable";

const char* MeasParameterName(int32_t n) {
  return ValidParameter(n) ? kParameters[static_cast<size_t>(n - 1)].name : "";
}
int32_t MeasParameterOrder(int32_t n) {
  return ValidParameter(n) ? kParameters[static_cast<size_t>(n - 1)].order : 0;
}

// Counts one use for each parameter in the mask: a listed one gains a user, a new one is inserted
// at its sorted place with one user. Calls have to be paired with RemoveParameterUse for the
// counts to come out even.
int32_t AddParameterUse(int32_t type) {
  const uint32_t mask = MaskOf(type);
  for (int32_t n = 1; n <= kMeasParameterCount; ++n) {
    if ((mask & (1u << (n - 1))) == 0) continue;
    if (const int32_t r = RowOf(n); r >= 0) {
      ++g_list.rows[static_cast<size_t>(r)].users;
      continue;
    }
    // Finds the first row whose key is not smaller. With keys 2 and 120 listed, key 100 stops at
    // row 1 and the row with 120 moves to row 2.
    int32_t at = 0;
    while (at < g_list.count &&
           MeasParameterOrder(g_list.rows[static_cast<size_t>(at)].parameter) <
               MeasParameterOrder(n))
      ++at;
    // Copies from the end downwards, so that no row is overwritten before it has been moved.
    for (int32_t r = g_list.count; r > at; --r)
      g_list.rows[static_cast<size_t>(r)] = g_list.rows[static_cast<size_t>(r - 1)];
    // The base of 0 is a placeholder until Renumber runs below.
    g_list.rows[static_cast<size_t>(at)] = {n, 1, 0};
    ++g_list.count;
  }
  Renumber();
  if (mask != 0) RedrawParameterNames();
  return type;
}

int32_t RemoveParameterUse(int32_t type) {
  const uint32_t mask = MaskOf(type);
  for (int32_t n = 1; n <= kMeasParameterCount; ++n) {
    if ((mask & (1u << (n - 1))) == 0) continue;
    // Looked up again for each parameter, because a removal earlier in this loop may have shifted
    // the rows.
    const int32_t r = RowOf(n);
    if (r < 0) continue;
    if (--g_list.rows[static_cast<size_t>(r)].users > 0) continue;
    // Closes the gap from the front; for the last row the loop does nothing and the reset below
    // removes it.
    for (int32_t k = r; k + 1 < g_list.count; ++k)
      g_list.rows[static_cast<size_t>(k)] = g_list.rows[static_cast<size_t>(k + 1)];
    g_list.rows[static_cast<size_t>(--g_list.count)] = {};
  }
  Renumber();
  if (mask != 0) RedrawParameterNames();
  return g_list.count;
}

int32_t ParameterRowCount() { return g_list.count; }
// Returns a copy, so later list changes do not show in it; a row outside the list gives an
// all-zero entry.
sMeasParameterEntry ParameterRow(int32_t row) {
  return row >= 0 && row < g_list.count ? g_list.rows[static_cast<size_t>(row)]
                                        : sMeasParameterEntry{};
}
// Leaves the panels as they are; redrawing the names is a separate call.
void ResetParameterList() { g_list = sList{}; }

// Prints names only, in column 0 below the fixed rows. Values are written separately by
// ShowMeasurementParameters.
void RedrawParameterNames() {
  cMeasSlotNeighbours& n = MeasSlotNeighbours();
  for (const char* panel : kPanels) {
    n.SetPanelRows(panel, g_list.count + kPanelRowsAboveParameters);
    for (int32_t r = 0; r < g_list.count; ++r)
      n.PrintPanelText(panel, kPanelRowsAboveParameters + r, 0,
                       MeasParameterName(g_list.rows[static_cast<size_t>(r)].parameter), -1);
  }
}

// Rows beyond kRowsWithCells are listed and named but have no cells. Row 2 with slot key 3 gives
// 45 + 3 = 48.
int32_t ParameterCell(int32_t parameter, int32_t slotKey) {
  const int32_t r = RowOf(parameter);
  if (r < 0 || r >= kRowsWithCells || slotKey < 0 || slotKey >= kSlotKeys) return -1;
  return g_list.rows[static_cast<size_t>(r)].base + slotKey;
}

// The division turns the base back into the row number: row 2 gives (45 - 35) / 5 + 7 + 160 = 169.
int32_t ParameterExtraCell(int32_t parameter, int32_t secondKey) {
  const int32_t r = RowOf(parameter);
  if (r < 0 || r >= kRowsWithCells || secondKey != kSelectedKey) return -1;
  const int32_t base = g_list.rows[static_cast<size_t>(r)].base;
  return (base - kFirstParameterBase) / kBasePitch + kStatisticRows + secondKey;
}

void ClearSlotParameters(int32_t slotKey) {
  for (int32_t r = 0; r < g_list.count; ++r)
    if (const int32_t id = ParameterCell(g_list.rows[static_cast<size_t>(r)].parameter, slotKey);
        id >= 0)
      PrintCell(id, kBlanks);
}

void ShowParameterText(int32_t parameter, int32_t slotKey, int32_t secondKey, int32_t status,
                       const std::string& text) {
  // Status 3 and status 40 show the text, while 4 and 17 show dashes.
  const bool noValue = status >= kFirstStatusWithoutValue && status != kStatusWithValue;
  const std::string shown = noValue ? std::string(kDashes) : Fitted(text);
  if (const int32_t id = ParameterCell(parameter, slotKey); id >= 0) PrintCell(id, shown.c_str());
  if (secondKey != -1)
    if (const int32_t id = ParameterExtraCell(parameter, secondKey); id >= 0)
      PrintCell(id, shown.c_str());
}

const char* DirectionText(int32_t direction) {
  switch (direction) {
    case 1: return "  Both         ";
    case 2: return "  Rising       ";
    case 3: return "  Falling      ";
    default: return kBlanks;
  }
}

const char* LevelText(int32_t level) {
  static const char* const kLevels[] = {"  Min          ", "  Base         ", "  Lower        ",
                                        "  Middle       ", "  Upper        ", "  Top          ",
                                        "  Max          ", "  Eye cross    "};
  return level >= 0 && level < static_cast<int32_t>(std::size(kLevels))
             ? kLevels[static_cast<size_t>(level)]
             : kBlanks;
}

const char* SearchDirectionText(int32_t direction) {
  return direction == 1 ? "  Previous     " : "  Next         ";
}

// The type is tested before the mode, so the constant-frequency type overrides it. Explicit mode
// names a source only for the own-clock and partner-clock types and is blank for others; a null
// name counts as empty, and a long one is cut to the cell width.
std::string ClockRecoveryText(int32_t mode, int32_t type, const char* clockSourceName) {
  if (type == kConstantFrequencyType) return "  Constant Freq";
  switch (mode) {
    case kRecoveryFirstOrder: return "  First Order  ";
    case kRecoveryPciExpress: return "  PCI Express  ";
    case kRecoveryConstantLow:
    case kRecoveryConstantHigh: return "  Constant Freq";
    case 4: return "  Fibre Channel";
    case kRecoverySecondOrder: return "  Second Order ";
    case kRecoveryExplicit:
      if (Among(type, kOwnClockTypes) || Among(type, kPartnerClockTypes))
        return Fitted(std::string("  ") + (clockSourceName ? clockSourceName : ""));
      return kBlanks;
    default: return kBlanks;
  }
}

// Tests by exclusion, so modes 0, 4, 5 and 6, and also a mode outside the known range, count as
// having a loop bandwidth.
bool LoopBandwidthApplies(int32_t mode) {
  return mode != kRecoveryPciExpress && mode != kRecoveryConstantLow &&
         mode != kRecoveryConstantHigh;
}
bool DampingApplies(int32_t mode) { return mode == kRecoverySecondOrder; }

// Slopes and clock rate come from the settings echo, eye limits and recovery data from global
// settings, and edge numbers, levels and type words from the instance or its pair. A null instance
// or an unknown parameter gives blanks.
std::string ParameterValueText(int32_t parameter, int32_t type, const sMeasInstance* i) {
  if (i == nullptr || !ValidParameter(parameter)) return kBlanks;
  // From and To follow the halves of the pair, not the instance asked, so both instances of a pair
  // show the same From and To texts.
  const sHalves h = HalvesOf(i);
  const sMeasParams& own = ParamsOf(i);
  const sMeasParams& first = ParamsOf(h.first);
  const sMeasParams& second = ParamsOf(h.second);
  const sClockRecoveryWords& rec = g_ClockRecoveryWords;
  // The setup and hold times echo a start (data) and an end (clock) slope; the clock and data
  // measurements echo one slope.
  const bool bothEdges = TypeHas(type, kParamDataDir) && TypeHas(type, kParamClockDir);
  switch (parameter) {
    case kParamEdgeDir: return DirectionText(g_SettingsEcho.slope);
    case kParamCycleN:
    case kParamPeak1: return Count(first.words[kTypeWord1]);
    case kParamStartCycle:
    case kParamPeak2: return Count(first.words[kTypeWord2]);
    case kParamClockFreq: return Value(g_SettingsEcho.clockRate, kHertz, kFrequencyDigits);
    // Shows the same echoed clock rate as the clock frequency, only in another unit.
    case kParamDataRate: return Value(g_SettingsEcho.clockRate, kBitsPerSecond, kFrequencyDigits);
    case kParamFromDir: return DirectionText(first.edgeDirection);
    case kParamToDir: return DirectionText(second.edgeDirection);
    case kParamFromNum: return Count(first.edgeNumber);
    case kParamToNum: return Count(second.edgeNumber);
    case kParamFromLevel: return LevelText(first.level);
    case kParamToLevel: return LevelText(second.level);
    case kParamTo: return SearchDirectionText(first.words[kTypeWord2]);
    case kParamPeakLevel: return Value(AuxValue1(own), kDbm, kDbmDigits);
    case kParamEyeStart:
      return Value(g_MeasurementSettings.window56, kPercent, kPercentDigits);
    case kParamEyeStop: return Value(g_MeasurementSettings.window57, kPercent, kPercentDigits);
    case kParamDataDir:
      return DirectionText(bothEdges ? g_SettingsEcho.startSlope : g_SettingsEcho.slope);
    case kParamClockDir:
      return DirectionText(bothEdges ? g_SettingsEcho.endSlope : g_SettingsEcho.slope);
    case kParamEdgeNum: return Count(own.edgeNumber);
    case kParamVoltage: {
      const bool firstHalf =
          IsValidMeasType(i->type) && GetMeasDef(i->type).sourceMode == kMeasSourcePairFirst;
      // A first half reads its own value; any other type reads its partner's when it has one. This
      // differs from HalvesOf, which treats a type that is no second half as the first.
      const sMeasInstance* holder =
          firstHalf || i->params == nullptr || i->params->partner == nullptr ? i
                                                                             : i->params->partner;
      return Value(AuxValue1(ParamsOf(holder)), kVolts, kLevelDigits);
    }
    case kParamLoopBw:
      return LoopBandwidthApplies(rec.method) ? Value(rec.loopBandwidth, kHertz, kFrequencyDigits)
                                              : kParameterNotApplicable;
    case kParamDamping:
      return DampingApplies(rec.method) ? Value(rec.damping, kNoUnit, kDampingDigits)
                                        : kParameterNotApplicable;
    case kParamClockRec: {
      // Stays -1 for types without an explicit clock, which leaves the name empty. For a
      // partner-clock type the other half's source is taken, or its own source if it has no
      // partner.
      int32_t clockSource = -1;
      if (Among(type, kOwnClockTypes)) clockSource = i->source;
      if (Among(type, kPartnerClockTypes)) clockSource = h.first == i ? h.second->source : h.first->source;
      const char* name = clockSource >= 0 ? GetSourceNameById(clockSource) : "";
      return ClockRecoveryText(rec.method, type, name);
    }
    default: return kBlanks;
  }
}

// Unlisted parameters are skipped before their text is built. The text is built even when the
// status then replaces it with dashes.
void ShowMeasurementParameters(int32_t type, int32_t slotKey, int32_t secondKey, int32_t status,
                               const sMeasInstance* instance) {
  const uint32_t mask = MaskOf(type);
  for (int32_t n = 1; n <= kMeasParameterCount; ++n) {
    if ((mask & (1u << (n - 1))) == 0 || RowOf(n) < 0) continue;
    ShowParameterText(n, slotKey, secondKey, status, ParameterValueText(n, type, instance));
  }
}

// One of three conditions is enough, and only the first depends on the global all-edges setting;
// the type's flag and the fixed type range hold without it.
bool MeasurementUsesMarkers(int32_t type) {
  if (!IsValidMeasType(type)) return false;
  const sMeasDef& d = GetMeasDef(type);
  return (g_MeasAnalysisFlags.measureAllEdges != 0 && d.allEdges != 0) ||
         (d.flags & kMeasFlagEveryEdge) != 0 ||
         (type >= kFirstEveryEdgeType && type <= kLastEveryEdgeType);
}

// Resets the whole block first, so nothing from an earlier use survives and null settings leave
// the defaults. The block pointer itself must not be null.
void BuildParamBlock(int32_t type, const sMeasEdgeSettings* s, sMeasCallerParams* b) {
  *b = sMeasCallerParams{};
  if (s == nullptr) return;
  // kOwnEdgeDirection leaves the direction to the type of each instance the block goes to.
  int32_t direction = kOwnEdgeDirection;
  if (s->slopeMode == kDirectionExplicit) {
    direction = s->slope;
  } else if (s->slopeMode == kDirectionAutomatic) {
    // In automatic mode an all-edges type takes the slope unchanged, even 1 for both. Otherwise a
    // given time needs one definite direction, so slope 1 becomes rising (2) while 3 stays
    // falling; without a time the type decides.
    if (MeasurementUsesMarkers(type))
      direction = s->slope;
    else if (s->timeKey != kNoEdgeTime)
      direction = s->slope == kRising || s->slope == kFalling ? s->slope : kRising;
  }
  b->edgeNumber = s->edgeNumber;
  b->edgeDirection = direction;
  b->level = s->level;
  b->time = s->timeKey;
  b->words[0] = s->slopeMode;
  b->words[1] = s->fromReference;
  b->words[kTypeWord1] = s->auxWord1;
  b->words[kTypeWord2] = s->auxMode;
  // The two values are doubles laid into the word array from their own start indexes, so a single
  // word there is not a usable number.
  meas_fields::WriteDouble(&b->words[meas_fields::kAuxValue1Word], s->auxValue1);
  meas_fields::WriteDouble(&b->words[meas_fields::kAuxValue2Word], s->auxValue2);
}
