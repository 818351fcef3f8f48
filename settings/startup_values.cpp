/*
 * Builds the control records of the four probe input groups and hands each group out as a
 * null-terminated list. The first call of the accessor fills one static block per input: value
 * cells are set first, value records then point at those cells and their limits, and control
 * records point at the value records. Callers get pointers into these blocks, which live until the
 * program ends.
 */
#include "settings/startup_values.h"

#include <deque>
#include <vector>

#include "core/instrument_info.h"
#include "core/signal_set.h"
#include "settings/control.h"

namespace startup_values {

using namespace startup_item;

constexpr int32_t kProbeInputs = 4;
constexpr int32_t kFirstProbeGroup = 5;
constexpr int32_t kFloatDigits = 6;

// Ratio and decibels describe one range: 20 log10(0.001) = -60 dB, 20 log10(10000) = 80 dB.
constexpr sLimitsFloat kAttenRatioLimits{0.001f, 10000.0f, 0.0001f, 0, 0};
constexpr sLimitsFloat kAttenDbLimits{-60.0f, 80.0f, 0.001f, 0, 0};
constexpr sLimitsFloat kOffsetLimits{-10000.0f, 10000.0f, 0.001f, 0.001f, 0};
constexpr float kAttenRatioDefault = 1.0f, kAttenDbDefault = 0.0f, kOffsetDefault = 0.0f;

const char* const kProbeNames[] = {"probe units", "probe atten", "probe atten dB", "probe offset"};

// Three cells of one value: current, stored (shadow) and default.
template <typename T>
struct sCells {
  T current{}, shadow{}, defaults{};
};

// The records point at members of their own block, so a filled block must not be copied or moved:
// the copy's pointers would still lead to the old one.
struct sProbeGroupRecords {
  sCells<int32_t> units;
  sCells<float> ratio, db, offset;
  sSignalSet unitsAllowed{kProbeUnitChoices, kProbeUnitChoices};
  sLimitsFloat ratioLimits = kAttenRatioLimits, dbLimits = kAttenDbLimits,
               offsetLimits = kOffsetLimits;
  std::vector<sOneOfNEntry> unitEntries;
  // A deque keeps its elements in place when more are appended, so the pointers held in controls
  // stay valid.
  std::deque<sControlValue> values;
  sControl controls[4]{};
  // Four controls and a last slot that stays null to end the list.
  sControl* list[5]{};
};

std::vector<sOneOfNEntry> Entries(int32_t count) {
  std::vector<sOneOfNEntry> e;
  for (int32_t i = 0; i < count; ++i) e.push_back(sOneOfNEntry{i, 0, 0, nullptr, nullptr});
  return e;
}

sOneOfNValue OneOfN(int32_t count, sCells<int32_t>& cells, sOneOfNEntry* entries,
                    sSignalSet* allowed, ControlValidateFn routine) {
  return sOneOfNValue{count,   0,       0, &cells.current, &cells.defaults, entries,
                      allowed, routine, &cells.shadow};
}

sContinuousValue Float(sCells<float>& cells, sLimitsFloat* limits) {
  return sContinuousValue{kSubtypeFloat, 0,       kFloatDigits, 0,       nullptr,
                          limits,        nullptr, &cells.current, &cells.defaults,
                          &cells.shadow, nullptr, nullptr};
}

// Setting all three cells alike makes a fresh control equal to both its stored and its default
// value.
template <typename T>
void Start(sCells<T>& cells, T value) {
  cells.current = cells.shadow = cells.defaults = value;
}

sControl Record(int32_t kind, int32_t group, int32_t id, const char* const* name,
                sControlValue* value) {
  sControl c{};
  c.kind = kind;
  c.group = group;
  c.id = id;
  c.name = name;
  c.value = value;
  return c;
}

// Must run once only: a second run would replace unitEntries, while the value record in use still
// points at the old entries.
sProbeGroupRecords* MakeProbeGroups() {
  static sProbeGroupRecords groups[kProbeInputs];
  for (int32_t n = 0; n < kProbeInputs; ++n) {
    sProbeGroupRecords& g = groups[n];
    const int32_t group = kFirstProbeGroup + n;
    // Filled before the units record below takes its data() pointer.
    g.unitEntries = Entries(kProbeUnitChoices);
    Start(g.units, kProbeUnitDefault);
    Start(g.ratio, kAttenRatioDefault);
    Start(g.db, kAttenDbDefault);
    Start(g.offset, kOffsetDefault);
    // The order of these four matches ids and kProbeNames, since the loop below pairs them by
    // index; index 0 is the only one-of-N value.
    g.values.emplace_back(
        OneOfN(kProbeUnitChoices, g.units, g.unitEntries.data(), &g.unitsAllowed, nullptr));
    g.values.emplace_back(Float(g.ratio, &g.ratioLimits));
    g.values.emplace_back(Float(g.db, &g.dbLimits));
    g.values.emplace_back(Float(g.offset, &g.offsetLimits));
    const int32_t ids[] = {kProbeUnits, kProbeAttenRatio, kProbeAttenDb, kProbeOffset};
    for (int32_t i = 0; i < 4; ++i) {
      g.controls[i] = Record(i == 0 ? kControlOneOfN : kControlContinuous, group, ids[i],
                             &kProbeNames[i], &g.values[i]);
      g.list[i] = &g.controls[i];
    }
  }
  return groups;
}

}  // namespace startup_values

sControl* const* ProbeStartupControls(int32_t input) {
  using namespace startup_values;
  static sProbeGroupRecords* const groups = MakeProbeGroups();
  // Input 2 gives the list of group 7; -1 or 4 gives null, not an empty list.
  return input >= 0 && input < kProbeInputs ? groups[input].list : nullptr;
}
