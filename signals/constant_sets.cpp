/*
 * Holds the fixed sets that say which signal ids, source kinds and operand modes belong together,
 * and the tables that assign them to operators and measurements. The constinit sets are
 * initialised before any run-time initialiser, so static objects elsewhere can read them in any
 * order. Four lookup functions take a table index and return a reference to a static set, falling
 * back to an empty one when the index is out of range. The operator and category tables point to
 * shared sets, while the measurement kinds are stored by value.
 */
#include "signals/constant_sets.h"

#include <cstddef>

namespace {

// A set of the given size holding the ids of the list of ranges {first, last}.
struct Range {
  // Both ends are included, so a single id is written {19, 19}.
  int32_t first, last;
};
template <std::size_t N>
constexpr sSignalSet Ranges(int32_t size, const Range (&ranges)[N]) {
  // The size does not follow from the ranges, so the ids listed must stay below it.
  sSignalSet s(size);
  for (const Range& r : ranges)
    for (int32_t id = r.first; id <= r.last; ++id) s.Add(id);
  return s;
}
// The second argument is the size itself, one past the last id, unlike the ids within range passed
// elsewhere here.
constexpr sSignalSet Full(int32_t size) { return sSignalSet(size, size); }

}  // namespace

constinit const sSignalSet g_AllSignalsButSerialTrigger = Full(55);
constinit const sSignalSet g_AcquiredSignals = Full(36);
constinit const sSignalSet g_AcquiredSignalsInstall = Full(36);
// Ids 4 to 35 are 32 channels, as many as g_DigitalChannelNumbers is sized for; ids 0 to 3 are
// left out.
constinit const sSignalSet g_DigitalChannelSet(36, 4, 35);
constinit const sSignalSet g_AnalogChannelNumbers = Full(4);
constinit const sSignalSet g_EmptyChannelEntries = Full(2);
constinit const sSignalSet g_DigitalChannelNumbers = Full(32);
constinit const sSignalSet g_BusNumbers = Full(4);
constinit const sSignalSet g_MemoryNumbers = Full(4);
constinit const sSignalSet g_FunctionNumbers = Full(8);
constinit const sSignalSet g_HistogramNumbers(1, 0);
constinit const sSignalSet g_DatabaseNumbers(1, 0);
constinit const sSignalSet g_TriggerChannelNumbers = Full(4);
constinit const sSignalSet g_TriggerSources = Full(36);

// This set and the four objects after it are not const: constinit fixes only their starting
// contents, and they can change at run time.
constinit sSignalSet g_ExistingSources(4, 0, 3);
constinit sSignalSet g_ChannelSetPods(4, 0, 3);
constinit sSignalSet g_EverInstalledChannels(38, 37);
constinit sSignalSet g_InstalledChannels(36);

constinit sDisplayAreaSets g_DisplayAreaSets{0, {sSignalSet(128), sSignalSet(128), sSignalSet(128), sSignalSet(128)}};

namespace {

// Source kinds (size 33). Kinds that share a row share one set.
constinit const sSignalSet kSrcAverage = Ranges(33, {{8, 13}, {15, 16}, {19, 19}, {21, 23}, {25, 25}, {27, 32}});
constinit const sSignalSet kSrcNone(33);
constinit const sSignalSet kSrcDigital(33, 2);
constinit const sSignalSet kSrcWide = Ranges(33, {{0, 1}, {8, 23}, {25, 32}});  // database, magnify, Path/Slice
constinit const sSignalSet kSrcDatabase(33, 4);
constinit const sSignalSet kSrcArith = Ranges(33, {{0, 1}, {8, 13}, {15, 23}, {25, 25}, {27, 32}});
// kSrcArith without kind 1.
constinit const sSignalSet kSrcVersus = Ranges(33, {{0, 0}, {8, 13}, {15, 23}, {25, 25}, {27, 32}});
// Differs from kSrcVersus in two kinds: 22 is out and 26 is in.
constinit const sSignalSet kSrcIntegrate = Ranges(33, {{0, 0}, {8, 13}, {15, 21}, {23, 23}, {25, 32}});
// Leaves out 17 and 18, the very kinds whose rows use this set. kSrcFft does the same with 19 and
// 21, kSrcAverage2 with 20 and kSrcSmoothing with 23.
constinit const sSignalSet kSrcMinMax = Ranges(33, {{0, 1}, {8, 13}, {15, 16}, {19, 23}, {25, 32}});
constinit const sSignalSet kSrcFft = Ranges(33, {{0, 0}, {8, 13}, {15, 18}, {20, 20}, {22, 23}, {25, 32}});
constinit const sSignalSet kSrcAverage2 = Ranges(33, {{0, 0}, {8, 13}, {15, 19}, {21, 23}, {25, 32}});
constinit const sSignalSet kSrcSmoothing = Ranges(33, {{0, 0}, {8, 13}, {15, 22}, {25, 25}, {27, 32}});
// kSrcWide plus kinds 2 and 3. Kind 24 stays out, as it does in every source set above.
constinit const sSignalSet kSrcMarkers = Ranges(33, {{0, 3}, {8, 23}, {25, 32}});
constinit const sSignalSet kSrcFilter = Ranges(33, {{0, 0}, {8, 13}, {15, 18}, {20, 20}, {25, 25}, {27, 32}});

// Operand modes (size 8).
constinit const sSignalSet kModeNone(8);
constinit const sSignalSet kModeOne(8, 4);
constinit const sSignalSet kModeSeveral(8, 6);
constinit const sSignalSet kModeSlot(8, 7);
// Modes 0 to 3 here and 4 to 5 in kModeUnary do not overlap, so no mode fits both sets.
constinit const sSignalSet kModeBinary(8, 0, 3);
constinit const sSignalSet kModeUnary(8, 4, 5);
constinit const sSignalSet kModeBoth(8, 0);

// The position is the operator kind, six to a row: the third row starts at 12, so kind 14 gets
// kSrcVersus. A new kind needs an entry at the same index here and in kOperandModes; raising the
// count alone would leave a null pointer for the lookup to dereference.
const sSignalSet* const kSourceKinds[kOperatorKindCount] = {
    &kSrcAverage,   &kSrcNone,      &kSrcNone,      &kSrcDigital,   &kSrcWide,      &kSrcDatabase,
    &kSrcDatabase,  &kSrcNone,      &kSrcWide,      &kSrcArith,     &kSrcArith,     &kSrcArith,
    &kSrcArith,     &kSrcArith,     &kSrcVersus,    &kSrcIntegrate, &kSrcIntegrate, &kSrcMinMax,
    &kSrcMinMax,    &kSrcFft,       &kSrcAverage2,  &kSrcFft,       &kSrcNone,      &kSrcSmoothing,
    &kSrcMarkers,   &kSrcArith,     &kSrcArith,     &kSrcFilter,    &kSrcFilter,    &kSrcArith,
    &kSrcWide,      &kSrcWide,      &kSrcWide};
// Kinds 10 to 14 take the binary modes. Kinds 1 and 2 have neither modes nor source kinds, while 7
// and 22 have mode 7 but no source kinds.
const sSignalSet* const kOperandModes[kOperatorKindCount] = {
    &kModeOne,    &kModeNone,   &kModeNone,   &kModeSeveral, &kModeSeveral, &kModeOne,
    &kModeOne,    &kModeSlot,   &kModeUnary,  &kModeUnary,   &kModeBinary,  &kModeBinary,
    &kModeBinary, &kModeBinary, &kModeBinary, &kModeUnary,   &kModeUnary,   &kModeUnary,
    &kModeUnary,  &kModeUnary,  &kModeUnary,  &kModeOne,     &kModeSlot,    &kModeUnary,
    &kModeSeveral, &kModeBoth,  &kModeOne,    &kModeOne,     &kModeOne,     &kModeUnary,
    &kModeOne,    &kModeOne,    &kModeOne};

// The fallbacks have the same size as the sets they stand in for, 33 for kinds and 8 for modes.
constinit const sSignalSet kEmpty33(33);
constinit const sSignalSet kEmpty8(8);

// This set, kCatMemories and kCatDatabase divide ids 0 to 53 without overlap; id 54 is in kCatAll
// alone.
constinit const sSignalSet kCatChannelsBusesFunctions = Ranges(55, {{0, 39}, {44, 51}});
constinit const sSignalSet kCatNone(55);
constinit const sSignalSet kCatMemories = Ranges(55, {{40, 43}, {52, 52}});
constinit const sSignalSet kCatDatabase(55, 53);
constinit const sSignalSet kCatAll = Full(55);
// Entries 0 to 6 and 12 share the first set, 7 and 8 are empty, 9 is memories, 10 the database and
// 11 everything.
const sSignalSet* const kCategorySets[kSourceCategorySetCount] = {
    &kCatChannelsBusesFunctions, &kCatChannelsBusesFunctions, &kCatChannelsBusesFunctions,
    &kCatChannelsBusesFunctions, &kCatChannelsBusesFunctions, &kCatChannelsBusesFunctions,
    &kCatChannelsBusesFunctions, &kCatNone,     &kCatNone,    &kCatMemories,
    &kCatDatabase,               &kCatAll,      &kCatChannelsBusesFunctions};

// The order is the index callers pass, so inserting or moving a row changes the answer for
// existing callers. Kind 24 appears only in entry 15, which holds nothing else.
constinit const sSignalSet kMeasureKinds[kMeasKindSetCount] = {
    Ranges(33, {{0, 1}, {8, 13}, {15, 18}, {20, 20}, {22, 23}, {25, 32}}),
    Ranges(33, {{0, 1}, {4, 4}, {8, 13}, {15, 18}, {20, 20}, {22, 23}, {25, 32}}),
    Ranges(33, {{0, 2}, {8, 13}, {15, 18}, {20, 20}, {22, 23}, {25, 32}}),
    Ranges(33, {{0, 2}, {8, 13}, {15, 18}, {20, 20}, {25, 25}, {27, 32}}),
    Ranges(33, {{0, 1}, {8, 13}, {15, 18}, {20, 20}, {25, 25}, {27, 32}}),
    Ranges(33, {{0, 1}, {8, 13}, {15, 18}, {20, 20}, {22, 23}, {25, 25}, {27, 32}}),
    Ranges(33, {{0, 1}, {4, 13}, {15, 23}, {25, 32}}),
    Ranges(33, {{0, 1}, {5, 13}, {15, 23}, {25, 32}}),
    Ranges(33, {{0, 1}, {5, 13}, {15, 18}, {20, 20}, {22, 23}, {25, 32}}),
    Ranges(33, {{0, 2}, {4, 13}, {15, 23}, {25, 32}}),
    Ranges(33, {{0, 23}, {25, 32}}),
    Ranges(33, {{0, 1}, {8, 23}, {25, 32}}),
    Ranges(33, {{0, 0}, {8, 13}, {15, 23}, {25, 32}}),
    Ranges(33, {{0, 0}, {8, 13}, {15, 18}, {20, 20}, {22, 23}, {25, 32}}),
    Ranges(33, {{0, 0}, {4, 4}, {8, 13}, {15, 18}, {20, 20}, {22, 23}, {25, 32}}),
    sSignalSet(33, 24),
    sSignalSet(33, 19, 20),
    sSignalSet(33, 5, 7),
    sSignalSet(33, 4),
    sSignalSet(33, 2),
    sSignalSet(33),
    sSignalSet(33, 8, 11),
    Ranges(33, {{0, 0}, {2, 2}, {8, 8}}),
};

}  // namespace

constinit const sSignalSet g_DigitalChannelPairFirst(2, 0);

// An index out of range looks the same to the caller as entry 20, which is empty too.
const sSignalSet& MeasurementSourceKinds(int32_t which) {
  return which >= 0 && which < kMeasKindSetCount ? kMeasureKinds[which] : kEmpty33;
}

const sSignalSet& OperatorSourceKinds(int32_t kind) {
  return kind >= 0 && kind < kOperatorKindCount ? *kSourceKinds[kind] : kEmpty33;
}

const sSignalSet& OperatorOperandModes(int32_t kind) {
  return kind >= 0 && kind < kOperatorKindCount ? *kOperandModes[kind] : kEmpty8;
}

// Falls back to the 55-id empty set that entries 7 and 8 also use.
const sSignalSet& MeasurementCategorySources(int32_t entry) {
  return entry >= 0 && entry < kSourceCategorySetCount ? *kCategorySets[entry] : kCatNone;
}
