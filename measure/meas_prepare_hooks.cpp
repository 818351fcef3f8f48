/*
 * Carries edge settings between a slot's two records and the saved defaults in g_PrepareDefaults,
 * and manages the buffers of an algorithm state. A prepare hook fills the records when load is
 * nonzero and stores them back when it is 0. Most hooks call Generic first and then overwrite
 * fields for their type, so that order matters; the FFT peak, delta time and setup/hold hooks work
 * without it. Setup makes an edge list or copies clock and decode words into the state,
 * ReserveSerialStore sizes the output vectors, and release drops the edge list.
 */
#include "measure/meas_prepare_hooks.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "measure/decode_8b10b.h"
#include "measure/edge_lists.h"
#include "measure/meas_instances.h"
#include "measure/recovered_clock.h"
#include "measure/serial_bit_extract.h"
#include "measure/serial_results.h"

namespace {

// Types with hooks of their own.
constexpr int32_t kTypeEdgeListA = 143;
constexpr int32_t kTypeEdgeListB = 156;
constexpr int32_t kTypeEdgeListC = 159;
constexpr int32_t kTypeEdgeListD = 162;
constexpr int32_t kMeasPrepareHooksTypeDataTie = 175;
constexpr int32_t kTypeSerialSource = 178;
constexpr int32_t kTypeBusFirst = 183;
constexpr int32_t kTypeBusLast = 188;
constexpr int32_t kTypeBusData1 = 184;  // the bus parts that hold the bit lists
constexpr int32_t kTypeBusData2 = 188;
constexpr int32_t kTypeI2cA = 190;
constexpr int32_t kTypeI2cB = 191;
constexpr int32_t kTypeClockRecovery = 193;
constexpr int32_t kRecoveredClockMode = 2;

// The fields the generic hook moves (auxWord1 and auxMode stay the slot's).
void CopyGeneric(const sMeasEdgeSettings& from, sMeasEdgeSettings& to) {
  to.edgeNumber = from.edgeNumber;
  to.slope = from.slope;
  to.slopeMode = from.slopeMode;
  to.level = from.level;
  to.timeKey = from.timeKey;
  to.fromReference = from.fromReference;
  to.auxValue1 = from.auxValue1;
  to.auxValue2 = from.auxValue2;
}

// Loading fills both records from one saved record, but saving reads edges1 alone. The types that
// use this function share that record, so saving one type changes what another loads next.
void Generic(int32_t load, sMeasEdgeSettings* edges1, sMeasEdgeSettings* edges2) {
  sMeasEdgeSettings& saved = g_PrepareDefaults.edgeSettings;
  if (load) {
    if (edges1) CopyGeneric(saved, *edges1);
    if (edges2) CopyGeneric(saved, *edges2);
  } else if (edges1) {
    CopyGeneric(*edges1, saved);
  }
}

// fn is a plain function pointer, so the lambdas passed in cannot capture and read the globals by
// name instead.
void ForBoth(sMeasEdgeSettings* edges1, sMeasEdgeSettings* edges2, void (*fn)(sMeasEdgeSettings&)) {
  if (edges1) fn(*edges1);
  if (edges2) fn(*edges2);
}

void SetIfCell(int32_t* cell, int32_t value) {
  if (cell) *cell = value;
}

// An existing list is kept, so a repeated setup neither replaces nor empties it.
bool EnsureEdgeList(sMeasAlgorithmState& s) {
  if (s.edgeList == nullptr) s.edgeList = MakeEdgeList();
  return s.edgeList != nullptr;
}

template <class T>
bool Reserve(std::vector<T>& store, int32_t entries) {
  // reserve throws bad_alloc when memory runs out and length_error when the size is beyond the
  // vector's maximum, which is also where a negative entries ends up after the cast. Both become
  // false.
  try {
    store.reserve(static_cast<size_t>(entries));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

void FreeAll(sMeasAlgorithmState& s) { s.edgeList.reset(); }

}  // namespace

// The unnamed parameters are the cells and the type number, which no hook here uses. Their types
// and order must match the header's declarations, or the definitions become separate overloads.
#define VANTOR_PREPARE_ARGS                                                                 \
  int32_t load, int32_t *source1, int32_t *, int32_t *source2, int32_t *, int32_t *source3, \
      int32_t *, int32_t *, int32_t *, int32_t, sMeasEdgeSettings *edges1,                  \
      sMeasEdgeSettings *edges2

int32_t PrepareEdgeSpecs(VANTOR_PREPARE_ARGS) {
  (void)source1, (void)source2, (void)source3;
  Generic(load, edges1, edges2);
  return 0;
}

int32_t PrepareTie(VANTOR_PREPARE_ARGS) {
  (void)source1, (void)source3;
  // Runs first because a load copies the shared auxValue1 into the records, and the clock choice
  // below must replace it.
  Generic(load, edges1, edges2);
  sClockRecoveryWords& c = g_ClockRecoveryWords;
  if (load) {
    const int32_t word = g_PrepareDefaults.tieWord;
    for (sMeasEdgeSettings* s : {edges1, edges2}) {
      if (s == nullptr) continue;
      s->auxWord1 = word;
      // methodWord 2 gives auxMode 2; methodWord 1 with flagWord 1 gives mode 0; methodWord 1 with
      // flagWord 0 and clockFrequency 1e7 gives mode 1 and auxValue1 1e7. The save path reverses
      // this mapping.
      if (c.methodWord != 1) {
        s->auxValue1 = 0.0;
        s->auxMode = 2;
      } else if (c.flagWord == 1) {
        s->auxValue1 = 0.0;
        s->auxMode = 0;
      } else {
        s->auxValue1 = c.clockFrequency;
        s->auxMode = 1;
      }
    }
    if (c.methodWord != 1 && c.method == kClockRecoveryExplicit)
      SetIfCell(source2, c.explicitClockSource);
    return 0;
  }
  if (edges1 == nullptr) return 0;
  if (edges1->auxMode == 0) {
    c.methodWord = 1;
    c.flagWord = 1;
  } else if (edges1->auxMode == 1) {
    c.methodWord = 1;
    c.flagWord = 0;
    // A zero is not stored, so the last nonzero frequency survives.
    if (edges1->auxValue1 != 0.0) c.clockFrequency = edges1->auxValue1;
  } else {
    c.methodWord = 2;
  }
  g_PrepareDefaults.tieWord = edges1->auxWord1;
  return 0;
}

int32_t PrepareSerialClock(VANTOR_PREPARE_ARGS) {
  (void)source1, (void)source3;
  Generic(load, edges1, edges2);
  if (load && g_ClockRecoveryWords.method == kClockRecoveryExplicit)
    SetIfCell(source2, g_ClockRecoveryWords.explicitClockSource);
  return 0;
}

// Sources travel one way, from the decode settings to the cells; saving never writes them back. A
// value of -1 is copied like any other.
int32_t PrepareSerialThreeSources(VANTOR_PREPARE_ARGS) {
  Generic(load, edges1, edges2);
  if (load) {
    SetIfCell(source1, g_SerialDecodeWords.sources[0]);
    SetIfCell(source2, g_SerialDecodeWords.sources[1]);
    SetIfCell(source3, g_SerialDecodeWords.sources[2]);
  }
  return 0;
}

int32_t PrepareSerialTwoSources(VANTOR_PREPARE_ARGS) {
  (void)source3;
  Generic(load, edges1, edges2);
  if (load) {
    SetIfCell(source1, g_SerialDecodeWords.sources[0]);
    SetIfCell(source2, g_SerialDecodeWords.sources[1]);
  }
  return 0;
}

// Returns 1 only for a load with an explicit clock, and is the only hook here that returns
// anything but 0.
int32_t PrepareClockRecoveryDependent(VANTOR_PREPARE_ARGS) {
  (void)source1, (void)source2, (void)source3;
  Generic(load, edges1, edges2);
  sClockRecoveryWords& c = g_ClockRecoveryWords;
  if (!load) {
    if (edges1) c.edgeSetting = edges1->slope;
    return 0;
  }
  ForBoth(edges1, edges2, [](sMeasEdgeSettings& s) {
    s.auxWord1 = 0;
    s.auxMode = 0;
  });
  if (c.method != kClockRecoveryExplicit) return 0;
  // Replaces the slope and slopeMode that Generic has just loaded, so it has to stay after that
  // call.
  ForBoth(edges1, edges2, [](sMeasEdgeSettings& s) {
    s.slope = g_ClockRecoveryWords.edgeSetting;
    s.slopeMode = 1;
  });
  return 1;
}

int32_t PrepareNCycleJitter(VANTOR_PREPARE_ARGS) {
  (void)source1, (void)source2, (void)source3;
  Generic(load, edges1, edges2);
  int32_t(&words)[2] = g_PrepareDefaults.nCycleWords;
  // CopyGeneric leaves auxWord1 and auxMode alone, so this hook moves them through its own pair of
  // words.
  if (load) {
    ForBoth(edges1, edges2, [](sMeasEdgeSettings& s) {
      s.auxWord1 = g_PrepareDefaults.nCycleWords[0];
      s.auxMode = g_PrepareDefaults.nCycleWords[1];
    });
  } else if (edges1) {
    words[0] = edges1->auxWord1;
    words[1] = edges1->auxMode;
  }
  return 0;
}

int32_t PrepareWidth(VANTOR_PREPARE_ARGS) {
  (void)source1, (void)source2, (void)source3;
  Generic(load, edges1, edges2);
  return 0;
}

// Without Generic, the edge number, slope and level of the records are neither changed nor saved.
int32_t PrepareFftPeaks(VANTOR_PREPARE_ARGS) {
  (void)source1, (void)source2, (void)source3;
  sFftPeakSettings& f = g_PrepareDefaults.fftPeaks;
  if (!load) {
    if (edges1) f = sFftPeakSettings{edges1->auxWord1, edges1->auxMode, edges1->auxValue1};
    return 0;
  }
  for (sMeasEdgeSettings* s : {edges1, edges2}) {
    if (s == nullptr) continue;
    s->auxWord1 = f.peak1;
    s->auxMode = f.peak2;
    s->auxValue1 = f.level;
  }
  return 0;
}

int32_t PreparePhase(VANTOR_PREPARE_ARGS) {
  (void)source1, (void)source2, (void)source3;
  Generic(load, edges1, edges2);
  // Follows Generic, which may have loaded a nonzero fromReference saved by another type.
  if (load) ForBoth(edges1, edges2, [](sMeasEdgeSettings& s) { s.fromReference = 0; });
  return 0;
}

int32_t PrepareDeltaTime(VANTOR_PREPARE_ARGS) {
  (void)source1, (void)source2, (void)source3;
  sPrepareDefaults& d = g_PrepareDefaults;
  sMeasEdgeSettings* both[2] = {edges1, edges2};
  for (int32_t n = 0; n < 2; ++n) {
    sMeasEdgeSettings* s = both[n];
    if (s == nullptr) continue;
    if (load) {
      // These two fields are carried across the reset that follows; the fields not set again
      // below, such as timeKey and auxValue1, return to their defaults.
      const int32_t word1 = s->auxWord1, mode = s->auxMode;
      *s = sMeasEdgeSettings{};
      s->edgeNumber = d.deltaEdge[n];
      s->slope = d.deltaSlope[n];
      s->slopeMode = 1;
      s->level = d.deltaLevel[n];
      s->auxWord1 = word1;
      s->auxMode = mode;
    } else {
      d.deltaEdge[n] = s->edgeNumber;
      d.deltaSlope[n] = s->slope;
      d.deltaLevel[n] = s->level;
    }
  }
  return 0;
}

int32_t PrepareSetupHold(VANTOR_PREPARE_ARGS) {
  (void)source1, (void)source2, (void)source3;
  sPrepareDefaults& d = g_PrepareDefaults;
  if (!load) {
    if (edges1) {
      // The first slope lives in the record Generic shares, so saving it also changes the slope
      // other types load. The second slope has a field of its own.
      d.edgeSettings.slope = edges1->slope;
      d.setupHoldWord = edges1->auxMode;
    }
    if (edges2) d.setupHoldSlope2 = edges2->slope;
    return 0;
  }
  auto fill = [](sMeasEdgeSettings& s, int32_t slope) {
    const int32_t word1 = s.auxWord1, mode = s.auxMode;
    s = sMeasEdgeSettings{};
    s.edgeNumber = 1;
    s.slope = slope;
    s.slopeMode = 1;
    s.level = 3;
    s.auxWord1 = word1;
    s.auxMode = mode;
  };
  if (edges1) {
    fill(*edges1, d.edgeSettings.slope);
    // Comes after fill, which puts the slot's old auxMode back; edges2 keeps that old value.
    edges1->auxMode = d.setupHoldWord;
  }
  if (edges2) fill(*edges2, d.setupHoldSlope2);
  return 0;
}

#undef VANTOR_PREPARE_ARGS

// ---- setup and release ----

sMeasAlgorithmState::~sMeasAlgorithmState() = default;

bool SetupAlgorithmStateFor(int32_t type, sMeasAlgorithmState& s) {
  switch (type) {
    case kTypeEdgeListA:
    case kTypeEdgeListB:
    case kTypeEdgeListC:
    case kTypeEdgeListD: return EnsureEdgeList(s);
    case kMeasPrepareHooksTypeDataTie:
      // Only auxMode 2 needs the list, so a list left from an earlier setup is freed in the other
      // modes. auxMode must therefore be set before this call.
      if (s.auxMode != kRecoveredClockMode) {
        s.edgeList.reset();
        return true;
      }
      return EnsureEdgeList(s);
    case kTypeSerialSource: return EnsureEdgeList(s);
    case kTypeClockRecovery:
      s.slope = g_ClockRecoveryWords.edgeSetting;
      return true;
    default: break;
  }
  // Type 189 is left out. Type 187, for example, gets the edge list, auxWord1 from word and
  // auxValue2 from value, while type 184 gets the list alone.
  if ((type >= kTypeBusFirst && type <= kTypeBusLast) || type == kTypeI2cA || type == kTypeI2cB) {
    if (!EnsureEdgeList(s)) return false;
    if (type == 185) s.auxWord1 = g_SerialDecodeWords.selector == 2 ? 2 : 3;
    if (type == kTypeBusFirst || type == 187 || type == kTypeI2cA)
      s.auxWord1 = g_SerialDecodeWords.word;
    if (type == 187) s.auxValue2 = g_SerialDecodeWords.value;
  }
  return true;
}

bool ReserveSerialStore(const sMeasInstance* instance) {
  if (instance == nullptr) return true;
  switch (instance->type) {
    case kTypeSerialSource: return Reserve(WritableSerialResults(instance)->symbols, kSymbolCapacity);
    case kTypeBusData1:
    case kTypeBusData2:
    case kTypeI2cB: return Reserve(WritableSerialResults(instance)->bits, kSerialBitCapacity);
    case kTypeClockRecovery:
      return Reserve(WritableSerialResults(instance)->edges, kRecoveredClockCapacity);
    default: return true;
  }
}

// Frees the edge list only; the vectors reserved by ReserveSerialStore are not touched. The
// message callback is optional and may be null.
void ReleaseAlgorithmStateFor(int32_t type, sMeasAlgorithmState& s) {
  FreeAll(s);
  if (type == kTypeClockRecovery) {
    s.auxMode = 0;  // no recovered clock edges any more
    if (g_RemoveClockRecoveryMessage) g_RemoveClockRecoveryMessage();
  }
}
