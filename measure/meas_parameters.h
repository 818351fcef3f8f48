// Measurement parameters and their texts: the 24 parameters measurements take (which edge and
// direction, at which level, from which edge to which, which clock recovery), the list of those
// that placed measurements use, with a row each under the slot readouts of the "Measurements" and
// "Marker Meas" panels, and the texts their values show in each slot's column.
//
// The list is kept in a fixed order of the parameters (their order keys); row r of the list is
// readout row 8 + r with the readout base 35 + 5 r, so that slot k's cell is base + k and the
// selected slot's extra cell (second key 160) is (base - 35) / 5 + 7 + 160. The list lives on the
// GUI and remote threads inside the settings bracket, as the slots do.
#pragma once
#include <cstdint>
#include <string>

struct sMeasInstance;
struct sMeasCallerParams;
struct sMeasEdgeSettings;

constexpr int32_t kMeasParameterCount = 24;
// Every value text is this wide; a value without a status shows that many dashes.
constexpr int32_t kParameterTextWidth = 15;
// The readout base of the first parameter row.
constexpr int32_t kFirstParameterBase = 35;

// Parameter numbers (bit n - 1 of a type's parameter mask).
enum eMeasParameter : int32_t {
  kParamEdgeDir = 1,
  kParamCycleN = 2,
  kParamStartCycle = 3,
  kParamClockFreq = 4,
  kParamFromDir = 5,
  kParamToDir = 6,
  kParamFromNum = 7,
  kParamToNum = 8,
  kParamFromLevel = 9,
  kParamToLevel = 10,
  kParamTo = 11,
  kParamPeakLevel = 12,
  kParamPeak1 = 13,
  kParamPeak2 = 14,
  kParamEyeStart = 15,
  kParamEyeStop = 16,
  kParamDataDir = 17,
  kParamClockDir = 18,
  kParamEdgeNum = 19,
  kParamVoltage = 20,
  kParamDataRate = 21,
  kParamLoopBw = 22,
  kParamDamping = 23,
  kParamClockRec = 24,
};

struct sMeasParameterEntry {
  int32_t parameter = 0;
  int32_t users = 0;
  int32_t base = 0;  // readout base of the row
};

// The parameter's name ("" outside 1..24) and its order key (0 outside).
const char* MeasParameterName(int32_t n);
int32_t MeasParameterOrder(int32_t n);

// One more use of every parameter of the type (its mask's bits 0..23; higher bits are no
// parameters): a parameter not yet listed gets its row in order, the rows after it move down.
// Returns the type. A type outside the definitions changes nothing.
int32_t AddParameterUse(int32_t type);
// One use less of every listed parameter of the type; a row without users goes and the rows
// after it move up. Returns the number of rows left.
int32_t RemoveParameterUse(int32_t type);
// The list's rows as they stand, and the list emptied (start-up, a cleared setup).
int32_t ParameterRowCount();
sMeasParameterEntry ParameterRow(int32_t row);
void ResetParameterList();
// Both measurement panels take the list's rows (n + 8) and show the parameters' names.
void RedrawParameterNames();
// The readout cell of slot key k (0..4) and the selected slot's extra cell (second key 160) for
// a listed parameter; -1 when it is not listed or the key is none of these.
int32_t ParameterCell(int32_t parameter, int32_t slotKey);
int32_t ParameterExtraCell(int32_t parameter, int32_t secondKey);
// Writes 15 blanks into slot k's cell of every listed row.
void ClearSlotParameters(int32_t slotKey);
// Writes the text of a listed parameter into slot k's cell (and the extra cell of a second key
// other than -1); a measurement without a value (status 4 or above, except 40) shows 15 dashes
// whatever the text.
void ShowParameterText(int32_t parameter, int32_t slotKey, int32_t secondKey, int32_t status,
                       const std::string& text);

// Writes the values of every listed parameter of the type for slot key k (and the extra cell of
// a second key other than -1), read from instance I (its partner holds the other half of a pair,
// the settings echo what the last computation used); a status of 4 or above (not 40) shows
// dashes. Parameters of the type that are not listed are skipped.
void ShowMeasurementParameters(int32_t type, int32_t slotKey, int32_t secondKey, int32_t status,
                               const sMeasInstance* instance);
// The text one parameter of the type shows for instance I (15 characters).
std::string ParameterValueText(int32_t parameter, int32_t type, const sMeasInstance* instance);

// An instance's parameter block from a slot's edge settings (null: the default block, edge 0,
// either direction, the middle level, time 0.0 and nothing over all edges). The direction: the
// settings' own with an explicit direction (source 1); with an automatic one (source 2) the
// settings' own when the type is measured over all edges, the type's own when no time is given,
// else the settings' rising or falling (rising for anything else); the type's own otherwise. The
// words carry the slope mode, the from-reference word, the two type words and the two type values
// as the measurement routines read them.
void BuildParamBlock(int32_t type, const sMeasEdgeSettings* settings, sMeasCallerParams* block);
// The all-edges test of the direction above: "measure all edges" on and the type capable of it,
// a type that tracks markers, or one of the three measurements over every edge of the record.
bool MeasurementUsesMarkers(int32_t type);

// The value texts, 15 characters each.
const char* DirectionText(int32_t direction);
const char* LevelText(int32_t level);
const char* SearchDirectionText(int32_t direction);
// The clock recovery of the type in a clock-recovery mode (0..6); mode 6 names the clock source.
std::string ClockRecoveryText(int32_t mode, int32_t type, const char* clockSourceName);
// The loop bandwidth and damping cells of a clock-recovery mode that has none.
bool LoopBandwidthApplies(int32_t mode);
bool DampingApplies(int32_t mode);
extern const char* const kParameterNotApplicable;
