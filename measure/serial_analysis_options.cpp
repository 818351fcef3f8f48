/*
 * Keeps the serial-analysis options as one block of 32-bit slots, filled from a table of names and
 * default bit patterns. The table index, the slot number and the field order of the block are the
 * same thing, so integers and floats are loaded by one loop. Loading builds a fresh block from
 * defaults and registry values, then assigns it over the shared one.
 */
#include "measure/serial_analysis_options.h"

#include <cstring>

#include "core/admin_rights.h"
#include "core/registry_values.h"

namespace {

struct sOptionValue {
  const char* name;
  uint32_t bits;
};

constexpr uint32_t kHalf = 0x3F000000;        // 0.5f
constexpr uint32_t kFive = 0x40A00000;        // 5.0f
constexpr uint32_t kTenth = 0x3DCCCCCD;       // 0.1f
constexpr uint32_t kEight = 0x41000000;       // 8.0f
constexpr uint32_t kQuarter = 0x3E800000;     // 0.25f

// Entry n belongs to the nth field of sSerialAnalysisOptions, so a new or moved option has to
// change in both places. MaxWrapLimit is entry 26, at byte 104, where maxWrapLimit reads the
// pattern kHalf as 0.5f.
constexpr sOptionValue kOptions[kSerialAnalysisOptionCount] = {
    {"InterpPoints", 0},
    {"ClockRecoveryUI", 3500},
    {"ClockRecoveryAdvanceUI", 100},
    {"JitterAnalysisUI", 250},
    {"ComplianceUI", 3750},
    {"TopPgon", 0},
    {"BottomPgon", 2},
    {"MiddlePgon", 1},
    {"Trim", 1},
    {"JitterSumQueueLength", 0},
    {"UnitIntervalQueueLength", 0},
    {"ReturnViolations", 1},
    {"IndividualPointInfo", 1},
    {"WorstJitterPlot", 1},
    {"WorstHighRailPlot", 1},
    {"WorstLowRailPlot", 1},
    {"WorstUpperEyeMarginPlot", 1},
    {"WorstLowerEyeMarginPlot", 1},
    {"DetailedJitterStats", 0},
    {"CaptureVoltageMarginInfo", 1},
    {"CaptureUpperLowerInfoSeparate", 1},
    {"KeepRunningMinMax", 1},
    {"EyePlots", 31},
    {"MaxLimit", 0},
    {"MinLimit", 0},
    {"SamplePointsAboveThreshold", 1},
    {"MaxWrapLimit", kHalf},
    {"MinWrapLimit", 0},
    {"TrackFreqToMemory", kFive},
    {"MinVoltage", kTenth},
    {"JitterLimit", 0},
    {"MinClockValue", 0},
    {"MaxClockValue", 0},
    {"ClockIncrement", 0},
    {"FractionUnitIntervalIncrementForUIBins", kTenth},
    {"MaxWidth", kEight},
    {"MinWidth", kQuarter},
    {"SampleThreshold", 0},
    {"CrossingValue", 0},
    {"InterpMode", 6},
    {"InterpMethod", 3},
    {"ClockRecoveryMethod", 2},
    {"JitterNormalizeMethod", 0},
    {"PreFilterMethod", 0},
    {"AmbiguousIntervalMethod", 0},
    {"EyeFailCriteria", 0},
};

// The bits are copied without conversion; assigning kHalf to a float field would store
// 1056964608.0 instead of 0.5. The slot is not checked, so callers keep it within 0 to 45.
void SetSlot(sSerialAnalysisOptions* block, int32_t slot, uint32_t bits) {
  std::memcpy(reinterpret_cast<unsigned char*>(block) + static_cast<size_t>(slot) * 4, &bits, 4);
}

sSerialAnalysisOptions Defaults() {
  sSerialAnalysisOptions block;
  // Every byte of the uninitialised block gets written, since the header asserts that its size is
  // exactly one slot per option.
  for (int32_t i = 0; i < kSerialAnalysisOptionCount; ++i) SetSlot(&block, i, kOptions[i].bits);
  return block;
}

}  // namespace

const char* SerialAnalysisOptionName(int32_t slot) {
  return slot >= 0 && slot < kSerialAnalysisOptionCount ? kOptions[slot].name : nullptr;
}

// 0 is also a genuine default, so the name look-up is the one that tells a bad slot apart.
uint32_t SerialAnalysisOptionDefault(int32_t slot) {
  return slot >= 0 && slot < kSerialAnalysisOptionCount ? kOptions[slot].bits : 0;
}

sSerialAnalysisOptions& SerialAnalysisOptions() {
  // Built on the first call. Reset and load assign into this same object, so references held by
  // callers stay valid and see the new values.
  static sSerialAnalysisOptions block = Defaults();
  return block;
}

void ResetSerialAnalysisOptions() { SerialAnalysisOptions() = Defaults(); }

void LoadSerialAnalysisOptions(const char* key) {
  // One scope over the whole load, so a user without administrator rights can make the key.
  const cAdminRightsScope rights;
  // Starts from the defaults, not the current block, so options set in memory earlier do not
  // survive a load.
  sSerialAnalysisOptions block = Defaults();
  for (int32_t i = 0; i < kSerialAnalysisOptionCount; ++i) {
    DWORD value = kOptions[i].bits;
    // A value that is missing or of another type or size gets the default written; a key that
    // cannot be made leaves `value` as it is and writes nothing.
    ReadOrCreateRegistryDword(value, key, kOptions[i].name);
    SetSlot(&block, i, value);
  }
  SerialAnalysisOptions() = block;
}
